#include "zip_archive.h"

namespace pkunzip {

ZipHandle openZip(const std::string& hostPath, std::string& message) {
  int code = 0;
  zip_t* archive = zip_open(hostPath.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    message = zip_error_strerror(&error);
    zip_error_fini(&error);
  }
  return ZipHandle(archive);
}

std::vector<ZipEntry> readEntries(zip_t* archive, uint64_t& unreadable) {
  std::vector<ZipEntry> entries;
  unreadable = 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<uint64_t>(i);
    zip_stat_t st;
    // Raw names: the bytes the archive holds, so that the listing and the
    // extraction agree with each other whatever the encoding.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 || st.name == nullptr) {
      ++unreadable;
      continue;
    }
    ZipEntry entry;
    entry.index = index;
    entry.rawName = st.name;
    entry.size = st.size;
    entry.compressedSize = st.comp_size;
    entry.crc = st.crc;
    entry.method = static_cast<uint16_t>(st.comp_method);
    entry.encrypted = st.encryption_method != ZIP_EM_NONE;
    entry.mtime = st.mtime;
    zip_file_get_external_attributes(archive, index, 0, &entry.opsys, &entry.externalAttributes);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool methodSupported(uint16_t method) { return zip_compression_method_supported(method, 0) != 0; }

}  // namespace pkunzip

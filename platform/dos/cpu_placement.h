// Where a run's commands run. A run starts one short command at a time and
// waits for it: a command placed on another CPU pays for waking that CPU
// and for a cold cache, which made whole runs 1.1 to 1.4 times as long. So
// the run keeps itself and its commands on one CPU, as long as that CPU is
// its own: a run that has to wait for its CPU (another run or program kept
// to the same one) lets the scheduler place it again.
#pragma once

namespace dos {

// Keeps this process, and with it every program it starts from now on, on
// the CPU it runs on now. The CPUs it was allowed before are left in
// ZEBSCAN_RUN_CPUS for a program that has work for several (see
// useEveryRunCpu). Nothing changes when only one CPU is allowed anyway,
// when the CPU or the process's waiting time cannot be told, or when
// ZEBSCAN_ONE_CPU is "0".
void keepToCurrentCpu();

// Looks at the placement again (between archives): a run kept to a CPU
// that waited for it for more than a tenth of the time since the last
// look is let go to every CPU it was allowed; one let go keeps to the CPU
// it runs on now.
void reviewCpuPlacement();

// Lets this process (and the threads it starts from now on) use again
// every CPU that the run was allowed before it kept to one: for work that
// runs on several threads, such as a large archive's expansion.
void useEveryRunCpu();

}  // namespace dos

// Keeping the passwords out of core files. The window holds both passwords
// for as long as it shows them, so a core file of the program would carry
// them in the clear, readable by whoever can read the file.
#pragma once

namespace quintaro {

// From here on the process leaves no core file: its core size limit is
// zero, hard and soft, and it is not dumpable, which also holds where the
// system hands cores to a program that ignores the limit.
void ForbidCoreDumps();

} // namespace quintaro

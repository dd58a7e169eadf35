#pragma once

namespace orv::render::interruption
{
// SIGINT, SIGTERM and SIGHUP only set a flag here; the render polls it
// between blocks (a blocked read or write returns early), removes its
// temporary files and exits with 128 + the signal's number, as a shell does
// for a process the signal killed. SIGPIPE and SIGXFSZ are ignored, so a
// closed pipe or a file-size limit is a failed write with its cause, not a
// death that leaves temporary files behind.
void install();
// The signal that asked to stop, or 0.
int requested();
} // namespace orv::render::interruption

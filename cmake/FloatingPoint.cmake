# ---------------------------------------------------------------------------
# Floating-point contraction is off for every file and every architecture:
# a * b + c is always a rounded multiply followed by a rounded add, never one
# fused multiply-add. GCC fuses by default wherever the target has the
# instruction (every aarch64, x86-64 built for a CPU with FMA), even in
# strict C++17 mode, and a fused result rounds once where the written one
# rounds twice. With fusion off, the same sources give the same renders on
# x86-64 and on aarch64 wherever the libraries they call agree; on plain
# x86-64, which has no fused instruction, the flag changes no instruction.
# Applied before any target exists, so JUCE's modules (their vector
# operations included) and the tools and tests follow the same rule.
# ---------------------------------------------------------------------------
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffp-contract=off>)

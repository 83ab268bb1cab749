// Before calling into libswscale or libavcodec: their x86 code is largely legacy SSE, and
// while the upper halves of the vector registers are dirty (AVX code elsewhere, Qt's text and
// string routines among it, can return without clearing them) every legacy SSE instruction
// waits on them. Measured here, it made the colour conversion of a picture with on-screen
// texts twice as slow.
#pragma once

namespace platform {

// Clears the upper halves (vzeroupper) where the processor has them; nothing elsewhere.
void ClearUpperVectorState();

}  // namespace platform

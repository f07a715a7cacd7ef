#pragma once

// "Live": the audio callback's cost next to the other scopes, and the memory of its delay and
// phrase slots at 48 and 96 kHz.
void benchmarkLive();

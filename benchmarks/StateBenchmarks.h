#pragma once

// Prints save and restore times of the processor's state with a short and a long take.
void benchmarkState();

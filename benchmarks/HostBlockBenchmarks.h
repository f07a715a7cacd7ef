#pragma once

// Prints the longest audio block while the message thread exports a 30 s take and restores states.
void benchmarkHostBlocks();

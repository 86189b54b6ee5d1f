// CRC-32/ISO-HDLC (reflected polynomial 0xEDB88320), chainable from 0.
#pragma once
#include <stdint.h>
#include <stddef.h>

// A null buffer returns 0 whatever the running value.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t length);

// Which form runs for long buffers: carry-less multiplication when the
// processor has it, else the sliced tables. Tests force the tables to check
// both.
bool CpuHasCrcInstructions();
void UseCrcInstructions(bool use);  // ignored when the processor lacks it

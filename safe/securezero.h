// Wiping of secrets that the optimiser may not remove.
#pragma once
#include <stddef.h>

void SecureZero(void* p, size_t n);
// Wipes the n bytes at p, then gives them back to the heap; nothing for null.
void WipeAndFree(void* p, size_t n);
// The same for a text, as many bytes as its length.
void WipeAndFreeText(char* text);

// Zeroes a stretch of the stack below the caller: what the functions it
// called before left there, such as the copies of a text that the window
// system makes while it draws or converts it.
void ScrubStack();

// Captions shared by the message boxes of every part of the program.
#pragma once

// The caption of an error message, for the ANSI and for the wide calls.
inline constexpr char ErrorCaption[] = "ERROR";
inline constexpr wchar_t WideErrorCaption[] = L"ERROR";

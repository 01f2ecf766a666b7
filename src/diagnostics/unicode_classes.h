// Pieces of RE2 patterns that mean what Unicode means: RE2's \s and \d are ASCII only. Each is
// the inside of a character class, to be written between brackets, also after "^".
#pragma once

// White_Space exactly: tab to carriage return, U+0085 and the space separators, line and
// paragraph separators (\pZ).
#define TOLM_RE_WHITE_SPACE "\\t-\\r\\x{85}\\pZ"

// Decimal digits of every script.
#define TOLM_RE_DIGIT "\\p{Nd}"

#pragma once
// The three word sets of the "ActionScript5" colouring scheme, each a text of
// comma-separated words without blanks, compared with letter case. Words
// that begin with "." match after an object name ("_root.stop").

namespace kelvo {

extern const char* const METHOD_WORDS;   // the set "Methods"
extern const char* const KEYWORD_WORDS;  // the set "Keywords"
extern const char* const PROPERTY_WORDS; // the set "Properties"

} // namespace kelvo

#pragma once

#include <string>

// The UTF-8 form of a wide text, up to its first zero character.
std::string ToUtf8(const std::u16string& text);

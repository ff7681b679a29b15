// Group names as PLY property names. A property name is one header token, so a name with spaces
// ("Water Depth", "Material ID": common in hydraulic meshes) could not be written as it is;
// whitespace, control characters and '%' are written as %XX and read back, so such a group
// survives a save and a load with its name. Names without those characters are written as they
// are, and a %XX that this never writes is read as it stands.
#pragma once

#include <string>

namespace mdal::ply {

inline bool needsEscape(unsigned char c) { return c <= ' ' || c == 0x7f || c == '%'; }

inline std::string encodePropertyName(const std::string &name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string token;
  token.reserve(name.size());
  for (unsigned char c : name) {
    if (!needsEscape(c)) {
      token += static_cast<char>(c);
      continue;
    }
    token += '%';
    token += kHex[c >> 4];
    token += kHex[c & 15];
  }
  return token;
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline std::string decodePropertyName(const std::string &token) {
  std::string name;
  name.reserve(token.size());
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '%' && i + 2 < token.size() && hexDigit(token[i + 1]) >= 0 && hexDigit(token[i + 2]) >= 0) {
      const auto c = static_cast<unsigned char>(hexDigit(token[i + 1]) * 16 + hexDigit(token[i + 2]));
      if (needsEscape(c)) {
        name += static_cast<char>(c);
        i += 2;
        continue;
      }
    }
    name += token[i];
  }
  return name;
}

}  // namespace mdal::ply

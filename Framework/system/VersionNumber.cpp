/*
 * Reads four-part version numbers from text and compares them.
 */
#include "system/VersionNumber.h"

#include <tuple>

#include "crt/WideScan.h"

// The parts start at 0 through their initializers, so "2.5" gives 2.5.0.0.
CVersionNumber::CVersionNumber(std::u16string text) { Parse(std::move(text)); }

bool CVersionNumber::Parse(std::u16string text) {
  std::int32_t parts[4] = {static_cast<std::int32_t>(m_major), static_cast<std::int32_t>(m_minor),
                           static_cast<std::int32_t>(m_build), static_cast<std::int32_t>(m_revision)};
  const int read = swscanf(text.c_str(), u"%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
  m_major = static_cast<std::uint32_t>(parts[0]);
  m_minor = static_cast<std::uint32_t>(parts[1]);
  m_build = static_cast<std::uint32_t>(parts[2]);
  m_revision = static_cast<std::uint32_t>(parts[3]);
  return read == 4;
}

bool CVersionNumber::operator<(const CVersionNumber& other) const {
  return std::tie(m_major, m_minor, m_build, m_revision) <
         std::tie(other.m_major, other.m_minor, other.m_build, other.m_revision);
}

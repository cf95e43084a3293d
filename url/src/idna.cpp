// domain_to_ascii over ICU's UTS #46 implementation.
#include <unicode/uidna.h>

#include <array>
#include <string>

#include "host_internal.hpp"
#include "url/url.hpp"
#include "utf8.hpp"

namespace url {
namespace {

// Opened once and shared: a UTS #46 object is immutable after creation and
// ICU allows concurrent use, so this may be called from any thread.
const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? p : nullptr;
  }();
  return idna;
}

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  for (char32_t cp : detail::decode_utf8(utf8)) {
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

std::optional<std::string> unicode_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  const std::u16string src = to_utf16(domain);
  if (src.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  std::u16string dest(src.size() * 2 + 64, u'\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = uidna_nameToASCII(idna, src.data(), static_cast<int32_t>(src.size()), dest.data(),
                                  static_cast<int32_t>(dest.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dest.assign(static_cast<std::size_t>(len), u'\0');
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    len = uidna_nameToASCII(idna, src.data(), static_cast<int32_t>(src.size()), dest.data(),
                            static_cast<int32_t>(dest.size()), &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;

  // CheckHyphens is off; the DNS length checks count only when strict.
  std::uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (!be_strict) ignored |= UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if ((info.errors & ~ignored) != 0) return std::nullopt;

  std::string out;
  out.reserve(static_cast<std::size_t>(len));
  for (int32_t i = 0; i < len; ++i) {
    if (dest[static_cast<std::size_t>(i)] >= 0x80) return std::nullopt;
    out.push_back(static_cast<char>(dest[static_cast<std::size_t>(i)]));
  }
  return out;
}

// The forbidden domain code points among ASCII, as a table: every byte of
// every ASCII host is looked up.
constexpr std::array<bool, 128> kForbiddenAscii = [] {
  std::array<bool, 128> table{};
  for (char32_t c = 0; c < 128; ++c) table[c] = detail::is_forbidden_domain_code_point(c);
  return table;
}();

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  if (!be_strict && is_ascii(domain)) {
    // Lenient form: ASCII names are only lower-cased, whatever UTS #46
    // would say of their "xn--" labels, as browsers do.
    if (domain.empty()) return std::nullopt;
    std::string result(domain.size(), '\0');
    for (std::size_t i = 0; i < domain.size(); ++i) {
      const char c = domain[i];
      if (kForbiddenAscii[static_cast<unsigned char>(c)]) return std::nullopt;
      result[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
  }
  auto result = unicode_to_ascii(domain, be_strict);
  if (!result || result->empty()) return std::nullopt;
  for (char c : *result)
    if (detail::is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  return result;
}

}  // namespace url

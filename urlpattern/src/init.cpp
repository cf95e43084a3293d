/*
 * Produces the dictionary form of a pattern or input. parse_constructor_string tokenizes a pattern
 * string and runs a state machine that cuts it into components at their delimiters; process_init
 * takes a dictionary, fills gaps from a base URL and canonicalizes the members of URL input. In
 * the parser, index_ walks the tokens, component_start_ marks where the current component began,
 * and change_state stores the text between them. rewind returns to that mark once a later token
 * has shown which component it is. Both paths keep an absent member apart from an empty one.
 */
#include "init.hpp"

#include "canon.hpp"
#include "code_points.hpp"
#include "tokenizer.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/parts.hpp"

namespace urlpattern::detail {
namespace {

enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  // Good for one call, since the result is moved out at the end. A round advances by increment_,
  // normally 1; change_state and rewind set it to 0 because they have already placed index_.
  base::Result<URLPatternInit> run() {
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::end) {
        // No protocol was found, so the string is relative and is read again from its start as a
        // hash, search or pathname, by its first token: "?q=1" gives the search "q=1".
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix())
            change_state(State::hash, 1);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else
            change_state(State::pathname, 0);
          index_ += increment_;
          continue;
        }
        // The end came before any "@", so the scanned text is a host and is read again as one.
        if (state_ == State::authority) {
          rewind();
          state_ = State::hostname;
          index_ += increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      if (tokens_[index_].type == TokenType::open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      // Delimiters inside "{...}" do not split components. A token that closes a group goes on to
      // the switch, where it matches no delimiter.
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          if (is_non_special(index_, U':')) {
            rewind();
            state_ = State::protocol;
          }
          break;
        case State::protocol:
          if (is_non_special(index_, U':')) {
            // Must run before change_state, which moves component_start_ past the protocol text
            // compiled here.
            if (auto r = compute_special_flag(); !r) return base::fail(r.error());
            State next = State::pathname;
            std::size_t skip = 1;
            if (is_non_special(index_ + 1, U'/') && is_non_special(index_ + 2, U'/')) {
              next = State::authority;
              skip = 3;
            } else if (protocol_is_special_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          // Only an "@" tells credentials from a host: in "u:p@h" the "u" is a username, in
          // "h:80/" the "h" is a host. Either way the authority is read again from its first
          // token.
          if (is_non_special(index_, U'@')) {
            rewind();
            state_ = State::username;
          } else if (is_non_special(index_, U'/') || is_search_prefix() || is_hash_prefix()) {
            rewind();
            state_ = State::hostname;
          }
          break;
        case State::username:
          if (is_non_special(index_, U':'))
            change_state(State::password, 1);
          else if (is_non_special(index_, U'@'))
            change_state(State::hostname, 1);
          break;
        case State::password:
          if (is_non_special(index_, U'@')) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Keeps the colons inside "[::1]:80" from starting the port; only the one at depth 0
          // does.
          if (is_non_special(index_, U'['))
            ++ipv6_depth_;
          else if (is_non_special(index_, U']'))
            --ipv6_depth_;
          else if (is_non_special(index_, U':') && ipv6_depth_ == 0)
            change_state(State::port, 1);
          else if (is_non_special(index_, U'/'))
            change_state(State::pathname, 0);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else if (is_hash_prefix())
            change_state(State::hash, 1);
          break;
        case State::port:
          if (is_non_special(index_, U'/'))
            change_state(State::pathname, 0);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else if (is_hash_prefix())
            change_state(State::hash, 1);
          break;
        case State::pathname:
          if (is_search_prefix())
            change_state(State::search, 1);
          else if (is_hash_prefix())
            change_state(State::hash, 1);
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done: break;
      }
      index_ += increment_;
    }
    // A stated host without a port means the empty port, not an unstated one.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  // Past the end this gives the last token, so looking two tokens ahead needs no bounds test. The
  // list must not be empty.
  const Token& safe_token(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }

  bool is_non_special(std::size_t i, char32_t value) const {
    const Token& t = safe_token(i);
    if (t.value.size() != 1 || t.value[0] != value) return false;
    return t.type == TokenType::character || t.type == TokenType::escaped_character ||
           t.type == TokenType::invalid_char;
  }

  // "?" is also a modifier. After a name, regexp, close or asterisk token it is taken as one, so
  // ":id?" keeps it in the component, while in "/a?b=1" it starts the search.
  bool is_search_prefix() const {
    if (is_non_special(index_, U'?')) return true;
    if (tokens_[index_].value != U"?") return false;
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp || previous == TokenType::close ||
             previous == TokenType::asterisk);
  }

  bool is_hash_prefix() const { return is_non_special(index_, U'#'); }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }

  std::string component_string() const {
    const std::size_t from = safe_token(component_start_).index;
    const std::size_t to = tokens_[index_].index;
    return to_utf8(std::u32string_view(input_).substr(from, to - from));
  }

  std::optional<std::string>* slot(State s) {
    switch (s) {
      case State::protocol: return &result_.protocol;
      case State::username: return &result_.username;
      case State::password: return &result_.password;
      case State::hostname: return &result_.hostname;
      case State::port: return &result_.port;
      case State::pathname: return &result_.pathname;
      case State::search: return &result_.search;
      case State::hash: return &result_.hash;
      default: return nullptr;
    }
  }

  static bool in(State s, std::initializer_list<State> states) {
    for (State x : states)
      if (x == s) return true;
    return false;
  }

  // Stores the text of the component being left before the indices move. skip counts the delimiter
  // tokens to pass over: 0 at "/", which belongs to the pathname, and 1 at "?" or "#", which are
  // dropped.
  void change_state(State next, std::size_t skip) {
    if (auto* target = slot(state_)) *target = component_string();
    if (state_ != State::init && next != State::done) {
      if (in(state_, {State::protocol, State::authority, State::username, State::password}) &&
          in(next, {State::port, State::pathname, State::search, State::hash}) && !result_.hostname)
        result_.hostname = "";
      if (in(state_,
             {State::protocol, State::authority, State::username, State::password, State::hostname, State::port}) &&
          in(next, {State::search, State::hash}) && !result_.pathname)
        result_.pathname = protocol_is_special_ ? "/" : "";
      if (in(state_, {State::protocol, State::authority, State::username, State::password, State::hostname, State::port,
                      State::pathname}) &&
          next == State::hash && !result_.search)
        result_.search = "";
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  base::Result<void> compute_special_flag() {
    auto protocol = Component::compile(component_string(), ComponentKind::protocol, default_options());
    if (!protocol) return base::fail(protocol.error());
    protocol_is_special_ = protocol->matches_special_scheme();
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  URLPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  std::size_t group_depth_ = 0;
  long ipv6_depth_ = 0;
  bool protocol_is_special_ = false;
  State state_ = State::init;
};

// In a pattern the base's text is escaped, so that it is matched literally and not read as pattern
// syntax.
std::string base_url_string(std::string_view value, InitType type) {
  if (type != InitType::pattern) return std::string(value);
  return to_utf8(escape_pattern_string(to_u32(value)));
}

// A pattern may write its leading slash escaped or in a group, "\/" or "{/"; in URL input those
// two spellings do not count as absolute.
bool is_absolute_pathname(std::string_view value, InitType type) {
  if (value.empty()) return false;
  if (value[0] == '/') return true;
  if (type == InitType::url) return false;
  if (value.size() < 2) return false;
  return (value[0] == '\\' || value[0] == '{') && value[1] == '/';
}

bool special_or_empty(std::string_view protocol) { return protocol.empty() || url::is_special_scheme(protocol); }

}  // namespace

base::Result<URLPatternInit> parse_constructor_string(std::string_view input) {
  std::u32string text = to_u32(input);
  auto tokens = tokenize(text, TokenizePolicy::lenient);
  if (!tokens) return base::fail(tokens.error());
  return ConstructorStringParser(std::move(text), std::move(*tokens)).run();
}

base::Result<URLPatternInit> process_init(const URLPatternInit& init, InitType type) {
  URLPatternInit result;
  // For URL input unstated components start empty; for a pattern they stay nullopt.
  if (type == InitType::url) {
    result.protocol = result.username = result.password = result.hostname = "";
    result.port = result.pathname = result.search = result.hash = "";
  }
  std::optional<url::Url> base;
  if (init.base_url) {
    base = url::parse(*init.base_url);
    if (!base) return base::fail("the base URL \"" + *init.base_url + "\" does not parse");
    // A part of the base is inherited only if neither it nor a more significant part is given.
    // With just a search given, the protocol, hostname, port and pathname come from the base, but
    // not its search or hash. Username and password are inherited for URL input alone.
    if (!init.protocol) result.protocol = base_url_string(base->scheme, type);
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username)
      result.username = base_url_string(base->username, type);
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username && !init.password)
      result.password = base_url_string(base->password, type);
    if (!init.protocol && !init.hostname) result.hostname = base_url_string(base->host.value_or(""), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = base->port ? std::to_string(*base->port) : "";
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = base_url_string(base->pathname(), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = base_url_string(base->query.value_or(""), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash)
      result.hash = base_url_string(base->fragment.value_or(""), type);
  }
  const bool pattern = type == InitType::pattern;
  auto apply = [&](std::optional<std::string>& into, base::Result<std::string> value) -> base::Result<void> {
    if (!value) return base::fail(value.error());
    into = std::move(*value);
    return {};
  };
  if (init.protocol) {
    std::string_view v = *init.protocol;
    if (v.ends_with(':')) v.remove_suffix(1);
    if (auto r = apply(result.protocol, pattern ? std::string(v) : canonicalize_protocol(v)); !r)
      return base::fail(r.error());
  }
  if (init.username)
    if (auto r = apply(result.username, pattern ? *init.username : canonicalize_username(*init.username)); !r)
      return base::fail(r.error());
  if (init.password)
    if (auto r = apply(result.password, pattern ? *init.password : canonicalize_password(*init.password)); !r)
      return base::fail(r.error());
  if (init.hostname)
    if (auto r = apply(result.hostname, pattern ? *init.hostname : canonicalize_hostname(*init.hostname)); !r)
      return base::fail(r.error());
  // Read only after the protocol is settled, because for URL input the default port and the choice
  // of path canonicalizer depend on it.
  const std::string protocol = result.protocol.value_or("");
  if (init.port)
    if (auto r = apply(result.port, pattern ? *init.port : canonicalize_port(*init.port, protocol)); !r)
      return base::fail(r.error());
  if (init.pathname) {
    std::string path = *init.pathname;
    // A relative path replaces what follows the last slash of the base path: "/a/c" and "b" give
    // "/a/b". An opaque base path has no directories to resolve against, so the path is then kept
    // as given.
    if (base && !base->has_opaque_path && !is_absolute_pathname(path, type)) {
      const std::string base_path = base_url_string(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) path = base_path.substr(0, slash + 1) + path;
    }
    base::Result<std::string> value = path;
    if (!pattern) value = special_or_empty(protocol) ? canonicalize_pathname(path) : canonicalize_opaque_pathname(path);
    if (auto r = apply(result.pathname, std::move(value)); !r) return base::fail(r.error());
  }
  if (init.search) {
    std::string_view v = *init.search;
    if (v.starts_with('?')) v.remove_prefix(1);
    if (auto r = apply(result.search, pattern ? std::string(v) : canonicalize_search(v)); !r)
      return base::fail(r.error());
  }
  if (init.hash) {
    std::string_view v = *init.hash;
    if (v.starts_with('#')) v.remove_prefix(1);
    if (auto r = apply(result.hash, pattern ? std::string(v) : canonicalize_hash(v)); !r) return base::fail(r.error());
  }
  return result;
}

}  // namespace urlpattern::detail

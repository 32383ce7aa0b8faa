// The line checker's entry. The keyword lookup, names, expressions and the
// statement parsers come with the tokenizer; this accepts every line as text.
#include "interp/store/line_checker.h"

namespace zel::store {

void LineChecker::CheckLine(const std::string& source) {
  (void)z_;
  result_ = CheckResult{};
  furthest_ = 0;
  size_t from = source.find_first_not_of(' ');
  if (from == std::string::npos) return;
  size_t to = source.find_last_not_of(' ');
  std::string text = source.substr(from, to - from + 1);
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  result_.text = text;
}

}  // namespace zel::store

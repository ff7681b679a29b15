/*
 * Parses the arithmetic of an XDMF Function once into a flat list of nodes, then evaluates it for
 * each set of operand values. XdmfFunction::parse builds the function through XdmfFunctionParser,
 * a recursive descent parser that appends to nodes_ and records the root of each component in
 * components_. evaluate starts from such a root and evaluateNode follows the child indices down. A
 * function reaches the caller only after a complete parse, so evaluation does not check indices
 * again.
 */
#include "drivers/xdmf/xdmf_function.hpp"

#include <cctype>
#include <cmath>
#include <limits>

#include "util/numbers.hpp"

namespace mdal {

// One level of the grammar per method: expression handles + and -, term handles * and /, factor
// the rest. Each returns the index of the node it built, or -1 on failure, which the levels above
// pass up unchanged.
class XdmfFunctionParser {
 public:
  XdmfFunctionParser(std::string_view text, size_t operandCount, XdmfFunction &function)
      : text_(text), operandCount_(operandCount), function_(function) {}

  bool parse(std::string &error) {
    skipBlanks();
    if (matchWord("JOIN")) {
      if (!expect('(')) return fail(error, "JOIN without its arguments");
      do {
        const int component = expression();
        if (component < 0) return fail(error, failure_);
        // A third argument is parsed and counted but gets no component. JOIN($0, $1, 0*$1) has the
        // roots 0 and 1; nodes 2 to 4, built for 0*$1, are never evaluated.
        if (function_.components_.size() < 2) function_.components_.push_back(component);
        ++arguments_;
      } while (accept(','));
      // The loop takes any number of arguments, so one or four are refused only here.
      if (!expect(')') || arguments_ < 2 || arguments_ > 3) return fail(error, "JOIN takes two or three arguments");
    } else {
      const int root = expression();
      if (root < 0) return fail(error, failure_);
      function_.components_.push_back(root);
    }
    skipBlanks();
    // Catches what the grammar left unread, such as the second number in "1 2".
    if (position_ != text_.size()) return fail(error, "unexpected text after the expression");
    return true;
  }

 private:
  // Limits the recursion of the parser. expression and factor both count, so each pair of
  // parentheses uses two levels.
  static constexpr int kMaximumDepth = 64;
  // Limits the recursion of evaluateNode as well: a long sum is not nested for the parser, yet its
  // tree grows one level deeper with each term.
  static constexpr size_t kMaximumNodes = 4096;

  bool fail(std::string &error, const std::string &why) {
    error = "Function \"";
    error.append(text_.substr(0, 200));
    error.append("\": ");
    error.append(why.empty() ? std::string("not understood") : why);
    return false;
  }

  int failAt(const std::string &why) {
    // The first reason is kept, because it comes from where the parse went wrong.
    if (failure_.empty()) failure_ = why;
    return -1;
  }

  int add(XdmfFunction::Node node) {
    if (function_.nodes_.size() >= kMaximumNodes) return failAt("too long");
    function_.nodes_.push_back(node);
    // Children are referred to by index, which stays valid when the vector grows and moves its
    // nodes.
    return static_cast<int>(function_.nodes_.size() - 1);
  }

  int expression() {
    // Returning without lowering depth_ does no harm: a failure ends the whole parse.
    if (++depth_ > kMaximumDepth) return failAt("nested too deeply");
    int left = term();
    while (left >= 0) {
      if (accept('+')) {
        const int right = term();
        // The node built so far becomes the left child, which makes equal operators group from the
        // left: 8-3-2 is (8-3)-2 = 3.
        left = right < 0 ? -1 : add({XdmfFunction::Node::Add, 0, 0, left, right});
      } else if (accept('-')) {
        const int right = term();
        left = right < 0 ? -1 : add({XdmfFunction::Node::Subtract, 0, 0, left, right});
      } else {
        break;
      }
    }
    --depth_;
    return left;
  }

  int term() {
    int left = factor();
    while (left >= 0) {
      if (accept('*')) {
        const int right = factor();
        left = right < 0 ? -1 : add({XdmfFunction::Node::Multiply, 0, 0, left, right});
      } else if (accept('/')) {
        const int right = factor();
        left = right < 0 ? -1 : add({XdmfFunction::Node::Divide, 0, 0, left, right});
      } else {
        break;
      }
    }
    return left;
  }

  int factor() {
    if (++depth_ > kMaximumDepth) return failAt("nested too deeply");
    int result = -1;
    skipBlanks();
    if (accept('-')) {
      // Takes a factor, not an expression, so the minus binds tighter than the operators around
      // it: -$0*$1 is (-$0)*$1.
      const int operand = factor();
      result = operand < 0 ? -1 : add({XdmfFunction::Node::Negate, 0, 0, operand, -1});
    } else if (accept('(')) {
      result = expression();
      if (result >= 0 && !expect(')')) result = failAt("a parenthesis is not closed");
    } else if (accept('$')) {
      size_t digits = 0;
      size_t index = 0;
      // Stopping at nine digits keeps index from overflowing.
      while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_])) && digits < 9) {
        index = index * 10 + static_cast<size_t>(text_[position_++] - '0');
        ++digits;
      }
      if (digits == 0)
        result = failAt("$ without an operand number");
      else if (index >= operandCount_)
        result = failAt(std::to_string(index).append(" is the number of no operand item"));
      else
        result = add({XdmfFunction::Node::Operand, 0, index, -1, -1});
    } else {
      double value = 0;
      const char *first = text_.data() + position_;
      const char *end = parseDouble(first, text_.data() + text_.size(), value);
      // No progress means there was no number; a value that is not finite is refused too, so no
      // Number node holds infinity or NaN.
      if (end == first || !std::isfinite(value)) {
        result = failAt("expected a number, $n or a parenthesis");
      } else {
        position_ += static_cast<size_t>(end - first);
        result = add({XdmfFunction::Node::Number, value, 0, -1, -1});
      }
    }
    --depth_;
    return result;
  }

  void skipBlanks() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) ++position_;
  }
  // Skips blanks first, so they may stand before any operator, parenthesis or $.
  bool accept(char c) {
    skipBlanks();
    if (position_ < text_.size() && text_[position_] == c) {
      ++position_;
      return true;
    }
    return false;
  }
  bool expect(char c) { return accept(c); }
  // Compares only the prefix at the current position. "JOINED" matches as well and then fails for
  // lack of the parenthesis.
  bool matchWord(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  // A view of the caller's text, needed only while parsing: the finished function keeps no
  // reference to it.
  std::string_view text_;
  size_t operandCount_;
  XdmfFunction &function_;
  size_t position_ = 0;
  int depth_ = 0;
  int arguments_ = 0;
  std::string failure_;
};

std::optional<XdmfFunction> XdmfFunction::parse(std::string_view text, size_t operandCount, std::string &error) {
  XdmfFunction function;
  XdmfFunctionParser parser(text, operandCount, function);
  if (!parser.parse(error)) return std::nullopt;
  return function;
}

// component must be below components(), and operands must hold a value for each $n used. Dividing
// by zero raises no error: 1/0 gives infinity, which is turned into NaN here. Only the final value
// is tested, not those in between.
double XdmfFunction::evaluate(size_t component, const double *operands) const {
  const double value = evaluateNode(components_[component], operands);
  return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

// A child is always added before its parent and so has a lower index, which is why the recursion
// ends.
double XdmfFunction::evaluateNode(int index, const double *operands) const {
  const Node &node = nodes_[static_cast<size_t>(index)];
  switch (node.kind) {
    case Node::Number: return node.number;
    case Node::Operand: return operands[node.operand];
    case Node::Negate: return -evaluateNode(node.left, operands);
    case Node::Add: return evaluateNode(node.left, operands) + evaluateNode(node.right, operands);
    case Node::Subtract: return evaluateNode(node.left, operands) - evaluateNode(node.right, operands);
    case Node::Multiply: return evaluateNode(node.left, operands) * evaluateNode(node.right, operands);
    case Node::Divide: return evaluateNode(node.left, operands) / evaluateNode(node.right, operands);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace mdal

// The Function of an XDMF DataItem: arithmetic over its operand items $0, $1, ... (numbers, + - * /,
// parentheses, unary minus) and, for vectors, JOIN(x, y[, z]) at the top. This covers what
// BASEMENT writes: $0-$1, $1-$0, JOIN($0, $1, 0*$1) and its flow velocity expression.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdal {

class XdmfFunction {
 public:
  // Nullopt (with `error`) when the text is not such an expression, or refers to an operand
  // beyond `operandCount`.
  static std::optional<XdmfFunction> parse(std::string_view text, size_t operandCount, std::string &error);

  // Components of the result: 1, or 2 for a JOIN (a third JOIN component is dropped).
  size_t components() const { return components_.size(); }
  // Component `c` for element values `operands[k]` ($k); NaN where the arithmetic has no finite result.
  double evaluate(size_t component, const double *operands) const;

  struct Node {
    enum Kind { Number, Operand, Negate, Add, Subtract, Multiply, Divide } kind;
    double number = 0;   // Number
    size_t operand = 0;  // Operand
    int left = -1, right = -1;
  };

 private:
  std::vector<Node> nodes_;
  std::vector<int> components_;  // root node of each component
  double evaluateNode(int node, const double *operands) const;
  friend class XdmfFunctionParser;
};

}  // namespace mdal

// The cases of a table-driven test (TEST_P): each case is a struct with a
// `name`. CaseName makes that name the test's name; with
// `using test::operator<<;` beside the case struct, gtest and ctest print a
// case's parameter as its name instead of as its raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace prismatollo::test {

template <typename Case>
concept NamedCase = requires(const Case& tableCase) {
  { tableCase.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase Case>
std::ostream& operator<<(std::ostream& out, const Case& tableCase) {
  return out << std::string_view(tableCase.name);
}

// The name generator of INSTANTIATE_TEST_SUITE_P for named cases.
struct CaseName {
  template <NamedCase Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace prismatollo::test

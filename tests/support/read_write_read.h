#pragma once
// Whatever a state file's reader takes from a file, its writer must put down
// so that the reader takes it again as the same record: a value that reads
// once and not twice loses the record at the next start.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velka::test {

// Numbers at the edges of what the readers take: beyond a float's range,
// right at it, beyond a double's precision, below the smallest float and
// double, a negative zero and a whole number past 2^53.
inline const std::vector<std::string>& edge_numbers() {
  static const std::vector<std::string> numbers = {
      "1e39",    "-1e39",   "3.4028235e38", "3.40282357e38", "-3.4028236e38",          "1e308",
      "-1e308",  "1.7976931348623157e308",    "1e-46",         "-1.4e-45",               "1e-39",
      "5e-324",  "1e-400",  "-0.0",         "0.1",           "9007199254740993",       "1e20",
      "123456789012345678901234567890",     "4294967296",    "18446744073709551615",  "255.0",
  };
  return numbers;
}

// The texts made from `sample` by writing each of `numbers` in place of one
// of its numbers (those outside strings), one number at a time, and in
// place of all of them at once.
inline std::vector<std::string> with_numbers_respelled(std::string_view sample,
                                                       const std::vector<std::string>& numbers = edge_numbers()) {
  struct Span {
    size_t at, size;
  };
  std::vector<Span> spans;
  bool in_string = false;
  for (size_t i = 0; i < sample.size(); ++i) {
    const char c = sample[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < sample.size() && std::string_view("0123456789.eE+-").find(sample[end]) != std::string_view::npos)
        ++end;
      spans.push_back({i, end - i});
      i = end - 1;
    }
  }
  auto respelled = [&](auto&& pick) {
    std::string out;
    size_t from = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
      out.append(sample.substr(from, spans[k].at - from));
      const std::string* number = pick(k);
      if (number)
        out.append(*number);
      else
        out.append(sample.substr(spans[k].at, spans[k].size));
      from = spans[k].at + spans[k].size;
    }
    out.append(sample.substr(from));
    return out;
  };
  std::vector<std::string> out;
  for (const std::string& number : numbers) {
    for (size_t k = 0; k < spans.size(); ++k)
      out.push_back(respelled([&](size_t j) { return j == k ? &number : nullptr; }));
    out.push_back(respelled([&](size_t) { return &number; }));
  }
  return out;
}

// For every text made from `sample`: when `read` takes it, `write` of what
// it read is taken again, as the same record. `read` gives anything that
// tests as true when it read and dereferences to the record.
template <class Read, class Write>
void expect_what_reads_writes_back(std::string_view sample, Read read, Write write) {
  size_t taken = 0;
  for (const std::string& text : with_numbers_respelled(sample)) {
    auto first = read(text);
    if (!first) continue;
    ++taken;
    const std::string written = write(*first);
    auto again = read(written);
    ASSERT_TRUE(again) << "read from: " << text << "\nwritten as: " << written;
    EXPECT_TRUE(*again == *first) << "read from: " << text << "\nwritten as: " << written;
  }
  EXPECT_GT(taken, 0u) << "nothing made from the sample reads: " << sample;
}

}  // namespace velka::test

#pragma once

namespace idscout {

// The type of a value held by a tree node. Lists, strings and empty elements
// are set by the parser; every unquoted value is typed by classify_value.
enum tree_value_type : int {
  nt_empty = 0,          // nothing between two delimiters
  nt_string = 1,         // a quoted string, doubled quotes reduced to one
  nt_number = 2,         // an integer, optionally negative
  nt_number_exp = 3,     // a number with a fraction part or an exponent
  nt_guid = 4,           // 8-4-4-4-12 hexadecimal digits
  nt_list = 5,           // a list in braces; its elements are the children
  nt_binary_base64 = 6,  // "#base64:" followed by base64 characters
  nt_binary_plain = 7,   // only base64 characters and line breaks
  nt_link = 8,           // decimal digits, a colon and 32 hexadecimal digits
  nt_binary_data = 9,    // "#data:" followed by base64 characters
  nt_unknown = 10,       // any other unquoted value
};

}  // namespace idscout

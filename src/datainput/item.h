#pragma once
// What the field scanner reads: number items (stored into a Single) and text
// items (stored into a Text).

#include <variant>

#include "values/single.h"
#include "values/text.h"

namespace datainput {

/// Which kind of item is requested.
enum class ItemKind { Number, Text };

/// The value of one item.
using ItemValue = std::variant<values::Single, values::Text>;

/// A variable that receives an item: a number item for a Single, a text item
/// for a Text.
using Field = std::variant<values::Single*, values::Text*>;

/// The kind of item a field asks for.
inline ItemKind kindOf(const Field& field) {
  return std::holds_alternative<values::Single*>(field) ? ItemKind::Number : ItemKind::Text;
}

/// Stores a value into the field it was read for.
inline void store(const Field& field, const ItemValue& value) {
  if (auto* number = std::get_if<values::Single*>(&field)) {
    **number = std::get<values::Single>(value);
  } else {
    *std::get<values::Text*>(field) = std::get<values::Text>(value);
  }
}

}  // namespace datainput

/*
 * Builds fixed-width joined strings from a row table ended by a null code. Build takes the width
 * from the first code, the column count from the first row and the row count up to the first null
 * code. Join then copies one column across all rows into a new[] string. codes_ and each columns_
 * entry are owned here and freed by Release. Build calls Release only after the table passes its
 * checks, so a rejected table keeps the earlier strings.
 */
#include "framework/CodedEnuData.h"

#include <cstring>

CodedEnuData_c::~CodedEnuData_c() {
  Release();
}

void CodedEnuData_c::Release() {
  delete[] codes_;
  codes_ = nullptr;
  if (columns_ != nullptr) {
    for (char** c = columns_; *c != nullptr; ++c) delete[] * c;
    delete[] columns_;
    columns_ = nullptr;
  }
  columnCount_ = 0;
  rowCount_ = 0;
  width_ = 0;
}

int32_t CodedEnuData_c::CountColumns(const char* const* table) const {
  if (table == nullptr || table[0] == nullptr) return 0;
  int32_t n = 0;
  // table[0] is the code and labels run until the row's null: {"A", "x", "y", nullptr} gives 2. An
  // 11th label returns -1.
  while (table[1 + n] != nullptr) {
    if (++n > kMaxColumns) return -1;
  }
  return n;
}

int32_t CodedEnuData_c::CountRows(const char* const* table) const {
  const int32_t columns = CountColumns(table);
  if (columns < 0) return 0;
  // Each row holds the code, its labels and the null, so 2 labels give 4 pointers per row.
  const int32_t stride = columns + 2;
  int32_t rows = 0;
  while (rows < kMaxRows && table[rows * stride] != nullptr) ++rows;
  return rows;
}

char* CodedEnuData_c::Join(const char* const* table, int32_t stride, int32_t offset) const {
  const size_t width = static_cast<size_t>(width_);
  char* joined = new char[static_cast<size_t>(rowCount_) * width + 1];
  for (int32_t row = 0; row < rowCount_; ++row) {
    char* field = joined + static_cast<size_t>(row) * width;
    // Blanks, not zero bytes, so the joined text stays one searchable string.
    std::memset(field, ' ', width);
    const char* text = table[row * stride + offset];
    if (text != nullptr) {
      const size_t length = std::strlen(text);
      // Longer texts are cut to width, and a null text leaves its field all blanks.
      std::memcpy(field, text, length < width ? length : width);
    }
  }
  joined[static_cast<size_t>(rowCount_) * width] = 0;
  return joined;
}

void CodedEnuData_c::Build(const char* const* table) {
  if (table == nullptr || table[0] == nullptr) return;
  const int32_t width = static_cast<int32_t>(std::strlen(table[0]));
  const int32_t columns = CountColumns(table);
  const int32_t rows = CountRows(table);
  if (width == 0 || columns < 0 || rows == 0) return;

  Release();
  width_ = width;
  columnCount_ = columns;
  rowCount_ = rows;
  const int32_t stride = columns + 2;
  codes_ = Join(table, stride, 0);
  columns_ = new char*[static_cast<size_t>(columns) + 1];
  for (int32_t c = 0; c < columns; ++c) columns_[c] = Join(table, stride, 1 + c);
  columns_[columns] = nullptr;
}

const char* const* CodedEnuData_c::GetColumns() const {
  // With zero label columns the array holds only its null end, which is reported as null.
  if (columns_ == nullptr || columns_[0] == nullptr) return nullptr;
  return columns_;
}

// CodedEnuData_c: turns a static table of enumerated entries (a short code
// and up to ten labels per row) into joined fixed-width strings of the kind
// list parameters use: one string of all codes, one per label column, each
// field cut or padded with blanks to the width of the first code.
//
// The row table is read row by row: a code, the row's labels, a null; every
// row has the same number of pointers; a row whose code is null ends it.
#pragma once

#include <cstdint>

class CodedEnuData_c {
 public:
  static constexpr int32_t kMaxColumns = 10;
  static constexpr int32_t kMaxRows = 256;

  CodedEnuData_c() = default;
  virtual ~CodedEnuData_c();
  CodedEnuData_c(const CodedEnuData_c&) = delete;
  CodedEnuData_c& operator=(const CodedEnuData_c&) = delete;

  // Builds the strings; nothing for a null table, an empty first code, no
  // rows, or a first row with more labels than kMaxColumns. A second Build
  // replaces the first.
  virtual void Build(const char* const* table);
  virtual const char* GetCodes() const { return codes_; }
  virtual int32_t GetRowCount() const { return rowCount_; }
  // The column strings ending in a null; null when there is none.
  virtual const char* const* GetColumns() const;
  virtual int32_t CountRows(const char* const* table) const;
  // Labels of the first row; -1 when it has more than kMaxColumns.
  virtual int32_t CountColumns(const char* const* table) const;

  int32_t GetColumnCount() const { return columnCount_; }
  int32_t GetWidth() const { return width_; }

 private:
  void Release();
  // rowCount fields of width, taken from table[row * stride + offset].
  char* Join(const char* const* table, int32_t stride, int32_t offset) const;

  char* codes_ = nullptr;
  char** columns_ = nullptr;
  int32_t columnCount_ = 0;
  int32_t rowCount_ = 0;
  int32_t width_ = 0;
};

#pragma once

#include <QString>

namespace zelvar::store::paradox {

// The type codes of a field descriptor.
enum class FieldType : unsigned char {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// One field of a table as its header describes it.
struct Field {
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0;      // bytes the field takes in a record
    int decimals = 0;  // Bcd: digits after the decimal point
    int offset = 0;    // where the field starts in a record
};

// The descriptor's type code as a type, or false when the code names none.
bool fieldTypeFromCode(unsigned char code, FieldType& type);

// Memo, binary, formatted memo, OLE and graphic fields: a leader in the record,
// the rest in the table's .MB file.
bool isBlobType(FieldType type);

// The size a field of this type takes in a record, from the descriptor's size
// byte; 0 when the size byte cannot be right for the type.
int recordBytes(FieldType type, int sizeByte);

// The bytes a field of a type of fixed size takes in a record (a BCD's 17);
// 0 for the types whose size the table gives (alpha, bytes, the blobs).
int fixedSize(FieldType type);

}  // namespace zelvar::store::paradox

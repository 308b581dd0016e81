/*
 * Maps descriptor type codes and size bytes onto field types and record sizes. fieldTypeFromCode
 * accepts exactly the codes the enum names, so its cast always yields a listed value. recordBytes
 * checks a size byte against its type and returns 0 to reject it; fixedSize uses 0 for the types
 * whose size the table sets.
 */
#include "store/paradox/field.h"

namespace zelvar::store::paradox {

bool fieldTypeFromCode(unsigned char code, FieldType& type) {
    switch (code) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x09:
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x18:
            type = static_cast<FieldType>(code);
            return true;
        default:
            return false;
    }
}

bool isBlobType(FieldType type) {
    switch (type) {
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return true;
        default:
            return false;
    }
}

int fixedSize(FieldType type) {
    switch (type) {
        case FieldType::Logical:
            return 1;
        case FieldType::Short:
            return 2;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoIncrement:
            return 4;
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp:
            return 8;
        case FieldType::Bcd:
            return 17;
        default:
            return 0;
    }
}

int recordBytes(FieldType type, int sizeByte) {
    if (type == FieldType::Alpha || type == FieldType::Bytes)
        return sizeByte >= 1 ? sizeByte : 0;
    // Memo is tested before isBlobType because it is a blob type too but needs one more byte: size
    // byte 10 gives 0 for a memo and 10 for a binary blob.
    if (type == FieldType::Memo)
        return sizeByte >= 11 ? sizeByte : 0;  // a memo's leader holds at least one byte
    if (isBlobType(type))
        return sizeByte >= 10 ? sizeByte : 0;
    // For BCD, size byte 2 means 2 decimals and gives 17; 33 gives 0.
    if (type == FieldType::Bcd)
        return sizeByte <= 32 ? 17 : 0;  // the size byte counts the decimals
    const int size = fixedSize(type);
    // For example, Short with size byte 2 gives 2, and with size byte 4 gives 0.
    return sizeByte == size ? size : 0;
}

}  // namespace zelvar::store::paradox

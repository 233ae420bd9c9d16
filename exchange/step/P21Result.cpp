#include "exchange/step/P21Result.h"

void SP21Result::ThrowUnexpected() const
{
    throw CSTEPException(__LINE__, CSTEPException::kCommon, std::string(), line, column, "Unexpected value.");
}

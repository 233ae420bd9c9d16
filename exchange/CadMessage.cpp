#include "exchange/CadMessage.h"

namespace {

std::vector<SCadMessage>& Log()
{
    static std::vector<SCadMessage> log;
    return log;
}

} // namespace

const std::vector<SCadMessage>& CadMessages()
{
    return Log();
}

void AppendCadMessage(const SCadMessage& message)
{
    Log().push_back(message);
}

void ClearCadMessages()
{
    Log().clear();
}

/*
 * Looks version texts up by key in a fixed table of build-time constants; the product version goes
 * through the same lookup, then is cached.
 */
#include "foundation/VersionInfo.h"

#include "platform/Version.h"

CString GetVersionString(const CString& key)
{
    static const struct {
        const char16_t* key;
        const char* value;
    } record[] = {
        {u"ProductVersion", TOLMIR_PRODUCT_VERSION}, {u"FileVersion", TOLMIR_FILE_VERSION},
        {u"ProductName", TOLMIR_PRODUCT_NAME},       {u"CompanyName", TOLMIR_COMPANY_NAME},
        {u"FileDescription", TOLMIR_FILE_DESCRIPTION},
    };
    for (const auto& entry : record)
        if (key == entry.key)
            return CString(entry.value);
    return {};
}

const CString& GetProductVersion()
{
    // Initialised by the first caller while concurrent ones wait; the returned reference stays
    // valid until static destruction.
    static const CString version = [] {
        CString v = GetVersionString(u"ProductVersion");
        v.Replace(u',', u'.');
        return v;
    }();
    return version;
}

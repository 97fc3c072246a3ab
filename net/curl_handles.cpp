/*
 * Reports libcurl's set-up failures as exceptions.
 */
#include "net/curl_handles.h"

#include <new>

#include "net/http_failures.h"

namespace net {

void EnsureCurlInitialised()
{
    // Done once per process and never undone: handles may be made until exit.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    // A failed result is kept, so each later call throws again.
    if (result != CURLE_OK)
        throw SendingFailure(result, curl_easy_strerror(result), SetupFacts(base::SetupProblem::TlsLibrary));
}

void CurlHeaderList::Append(const char* line)
{
    // On null the old list stays in list_, for the destructor to free.
    curl_slist* longer = curl_slist_append(list_, line);
    if (!longer) throw std::bad_alloc();
    list_ = longer;
}

CurlMultiAttachment::CurlMultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy)
{
    // A throw here skips the destructor, so nothing unattached is removed.
    if (const CURLMcode result = curl_multi_add_handle(multi_, easy_); result != CURLM_OK)
        throw SendingFailure(result, curl_multi_strerror(result), SetupFacts(base::SetupProblem::TlsLibrary));
}

} // namespace net

#include "core/diagnosis/service_diagnosis.h"

#include "authorizer/connection_diagnosis.h"
#include "authorizer/endpoints.h"

namespace quintaro {

std::string DiagnosisAddress(const DiagnosisRequest& request)
{
    return authorizer::ServiceAddress(request.endpoint, !request.production);
}

std::string_view DescribedServiceName() { return authorizer::kServiceName; }

base::Diagnosis DiagnoseService(const DiagnosisRequest& request, const base::DiagnosisProgress& progress)
{
    authorizer::DiagnosisOptions options;
    options.homologation = !request.production;
    options.address = request.endpoint;
    options.caFile = request.caFile;
    options.abort = request.abort;
    return authorizer::DiagnoseConnection(options, progress);
}

} // namespace quintaro

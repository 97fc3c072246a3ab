/*
 * Builds the WSDL document of the service from the same record tables and operation variants that
 * the served side reads and writes with, so the description follows them when a field or operation
 * changes. ServiceDescription opens the root element and then calls Types, Messages, PortType,
 * Binding and Service in turn, all writing to one Writer. The sections refer to each other by
 * names built from the operation's wire name, so a suffix changed in one must change in the
 * others. Nothing is returned until Finish has closed the document and flushed it.
 */
#include "authorizer/service_description.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "authorizer/endpoints.h"
#include "authorizer/records.h"
#include "authorizer/served_calls.h"

namespace authorizer {
namespace {

using soap::FieldKind;
using soap::FieldTable;
using soap::RecordTable;

// An operation as the description shows it: its request record (in0), the
// credentials (in1) and the record it returns, as the served side reads and
// writes them.
struct DescribedOperation {
    std::string_view name;
    // Pointers to the records' static Table functions, so the tables are fetched only when a
    // section asks for them.
    const RecordTable& (*request)();
    const RecordTable& (*reply)();
};

// Expands to one entry per index, taking the name, request and reply at the same position. Index 0
// gives executarSolicitacao with SolicitacaoDTO and AutorizacaoDTO. The pairing rests wholly on
// the enum and both variants keeping one order.
template <std::size_t... I>
std::array<DescribedOperation, sizeof...(I)> Describe(std::index_sequence<I...>)
{
    return {{{WireName(static_cast<Operation>(I)), &std::variant_alternative_t<I, CallRequest>::Table,
              &std::variant_alternative_t<I, CallReply>::Table}...}};
}

// Built on the first call and kept for the program's life, so the reference stays valid. The size
// comes from CallRequest: a new alternative there appears in every section of the description.
const std::array<DescribedOperation, std::variant_size_v<CallRequest>>& Operations()
{
    static const auto operations = Describe(std::make_index_sequence<std::variant_size_v<CallRequest>>());
    return operations;
}

// The service's schema gives the credentials' four fields to a base type and
// derives the type that travels from it, adding nothing.
constexpr std::string_view kCredentialsBase = "UsuarioDTO";

constexpr char kEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";

struct BufferFree {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};
struct WriterFree {
    void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
};

// The records the operations carry, each once, every record before the
// arrays and records inside it are visited.
void Collect(const RecordTable& table, std::vector<const RecordTable*>& records)
{
    // Records are compared by the address of their table, which works because Table() returns a
    // reference to one lasting object. The check also ends the recursion should a record contain a
    // list of itself.
    if (std::find(records.begin(), records.end(), &table) != records.end()) return;
    records.push_back(&table);
    for (const FieldTable& field : table.fields)
        if (field.kind == FieldKind::Array) Collect(field.array->element(), records);
}

std::string ArrayTypeName(const RecordTable& element) { return "ArrayOf" + std::string(element.name); }

// libxml2's writer, with every failure turned into one exception: the
// description is built from fixed tables, so a failure is a fault here.
class Writer {
public:
    Writer() : buffer_(xmlBufferCreate())
    {
        if (!buffer_) throw std::bad_alloc();
        writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
        if (!writer_) throw std::bad_alloc();
        xmlTextWriterSetIndent(writer_.get(), 1);
        Check(xmlTextWriterStartDocument(writer_.get(), nullptr, "UTF-8", nullptr));
    }

    void Start(const char* name) { Check(xmlTextWriterStartElement(writer_.get(), BAD_CAST name)); }
    void End() { Check(xmlTextWriterEndElement(writer_.get())); }
    // Call this right after Start, before any child is opened: a later call would land on the
    // child or fail. The value is copied because libxml2 needs a terminating zero, which a
    // string_view does not promise. libxml2 escapes the text, so an address holding an ampersand
    // still gives well-formed XML.
    void Attribute(const char* name, std::string_view value)
    {
        const std::string text(value);
        Check(xmlTextWriterWriteAttribute(writer_.get(), BAD_CAST name, BAD_CAST text.c_str()));
    }

    // Call it once and last, as the writer is gone afterwards. The writer must be released before
    // the buffer is read, or text it still holds would be missing from the result.
    std::string Finish()
    {
        Check(xmlTextWriterEndDocument(writer_.get()));
        writer_.reset(); // flushes into the buffer
        return {reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                static_cast<std::size_t>(xmlBufferLength(buffer_.get()))};
    }

private:
    static void Check(int result)
    {
        if (result < 0) throw std::runtime_error("The service description could not be written");
    }

    // The order of these two members matters: members are destroyed in reverse, so the writer,
    // which flushes into the buffer when freed, goes first while the buffer still exists.
    std::unique_ptr<xmlBuffer, BufferFree> buffer_;
    std::unique_ptr<xmlTextWriter, WriterFree> writer_;
};

// An element of a record's sequence, as Axis describes a Java bean's
// property: objects nillable, the primitive double and int not.
void FieldElement(Writer& out, const FieldTable& field)
{
    out.Start("element");
    out.Attribute("name", field.name);
    // qtAutorizada is thus an xsd:double without nillable, while dtAutorizacao is an xsd:dateTime
    // with it. This matches the records, where a Double or Int member has no way to hold a nil.
    if (field.kind != FieldKind::Double && field.kind != FieldKind::Int) out.Attribute("nillable", "true");
    switch (field.kind) {
    case FieldKind::Text: out.Attribute("type", "xsd:string"); break;
    case FieldKind::Double: out.Attribute("type", "xsd:double"); break;
    case FieldKind::Int: out.Attribute("type", "xsd:int"); break;
    case FieldKind::DateTime: out.Attribute("type", "xsd:dateTime"); break;
    case FieldKind::Array: out.Attribute("type", "impl:" + ArrayTypeName(field.array->element())); break;
    }
    out.End();
}

void Sequence(Writer& out, const RecordTable& table)
{
    out.Start("sequence");
    for (const FieldTable& field : table.fields) FieldElement(out, field);
    out.End();
}

// The name is passed apart from the table because the credentials' fields are published under
// their base type's name, not the table's own.
void ComplexType(Writer& out, std::string_view name, const RecordTable& fields)
{
    out.Start("complexType");
    out.Attribute("name", name);
    Sequence(out, fields);
    out.End();
}

// <complexType name="ArrayOfX"> restricting soapenc:Array to items of X.
void ArrayType(Writer& out, const RecordTable& element)
{
    out.Start("complexType");
    out.Attribute("name", ArrayTypeName(element));
    out.Start("complexContent");
    out.Start("restriction");
    out.Attribute("base", "soapenc:Array");
    out.Start("attribute");
    out.Attribute("ref", "soapenc:arrayType");
    // For MedicamentoDTO the type is called ArrayOfMedicamentoDTO and its item type reads
    // "impl:MedicamentoDTO[]". The item type is given in a WSDL attribute because the SOAP
    // encoding's array type does not itself say what it holds.
    out.Attribute("wsdl:arrayType", "impl:" + std::string(element.name) + "[]");
    out.End();
    out.End();
    out.End();
    out.End();
}

void Types(Writer& out)
{
    // Filled in order of first use: SolicitacaoDTO, then MedicamentoDTO found inside it, then
    // AutorizacaoDTO, and so on through the operations. The credentials belong to no variant and
    // are added last by hand.
    std::vector<const RecordTable*> records;
    for (const DescribedOperation& op : Operations()) {
        Collect(op.request(), records);
        Collect(op.reply(), records);
    }
    const RecordTable& credentials = UsuarioFarmaciaDTO::Table();
    Collect(credentials, records);

    out.Start("wsdl:types");
    out.Start("schema");
    // The default namespace is XML Schema's from here to the end of this element, which is why the
    // schema elements are started without a prefix and the WSDL ones with theirs.
    out.Attribute("xmlns", "http://www.w3.org/2001/XMLSchema");
    out.Attribute("targetNamespace", ServiceNamespace);
    // The array types build on soapenc:Array from another namespace, and a schema has to import a
    // namespace before it refers to it.
    out.Start("import");
    out.Attribute("namespace", kEncodingNs);
    out.End();
    // Remembers the element tables whose array type is already out. Many records have a list of
    // MedicamentoDTO, and a second ArrayOfMedicamentoDTO would be a duplicate definition in the
    // schema.
    std::vector<const RecordTable*> arrays;
    for (const RecordTable* record : records) {
        for (const FieldTable& field : record->fields)
            if (field.kind == FieldKind::Array &&
                std::find(arrays.begin(), arrays.end(), &field.array->element()) == arrays.end()) {
                arrays.push_back(&field.array->element());
                ArrayType(out, field.array->element());
            }
        if (record != &credentials) {
            ComplexType(out, record->name, *record);
            continue;
        }
        // The credentials table yields two types: the base with the four fields, then the
        // travelling type extending it with an empty sequence. Writing the fields in both would
        // declare them twice for the derived type.
        ComplexType(out, kCredentialsBase, credentials);
        out.Start("complexType");
        out.Attribute("name", credentials.name);
        out.Start("complexContent");
        out.Start("extension");
        out.Attribute("base", "impl:" + std::string(kCredentialsBase));
        out.Start("sequence");
        out.End();
        out.End();
        out.End();
        out.End();
    }
    out.End();
    out.End();
}

void Part(Writer& out, std::string_view name, const RecordTable& type)
{
    out.Start("wsdl:part");
    out.Attribute("name", name);
    out.Attribute("type", "impl:" + std::string(type.name));
    out.End();
}

// Each operation gets two messages, for example executarSolicitacaoRequest with in0 and in1, and
// executarSolicitacaoResponse with the single part executarSolicitacaoReturn. PortType refers to
// the messages by these names, and the parts' order is the one its parameterOrder states.
void Messages(Writer& out)
{
    for (const DescribedOperation& op : Operations()) {
        const std::string name(op.name);
        out.Start("wsdl:message");
        out.Attribute("name", name + "Request");
        Part(out, "in0", op.request());
        Part(out, "in1", UsuarioFarmaciaDTO::Table());
        out.End();
        out.Start("wsdl:message");
        out.Attribute("name", name + "Response");
        Part(out, name + "Return", op.reply());
        out.End();
    }
}

void PortType(Writer& out)
{
    out.Start("wsdl:portType");
    out.Attribute("name", kServiceName);
    for (const DescribedOperation& op : Operations()) {
        const std::string name(op.name);
        out.Start("wsdl:operation");
        out.Attribute("name", name);
        out.Attribute("parameterOrder", "in0 in1");
        out.Start("wsdl:input");
        out.Attribute("message", "impl:" + name + "Request");
        out.Attribute("name", name + "Request");
        out.End();
        out.Start("wsdl:output");
        out.Attribute("message", "impl:" + name + "Response");
        out.Attribute("name", name + "Response");
        out.End();
        out.End();
    }
    out.End();
}

// Shared by the input and output of every operation, so both directions declare the same encoding
// and namespace.
void EncodedBody(Writer& out)
{
    out.Start("wsdlsoap:body");
    out.Attribute("encodingStyle", kEncodingNs);
    out.Attribute("namespace", ServiceNamespace);
    out.Attribute("use", "encoded");
    out.End();
}

// Kept in one place because Binding defines this name and the port in Service refers to it; were
// they to differ, the port would point to no binding.
std::string BindingName() { return std::string(kServiceName) + "SoapBinding"; }

void Binding(Writer& out)
{
    out.Start("wsdl:binding");
    out.Attribute("name", BindingName());
    out.Attribute("type", "impl:" + std::string(kServiceName));
    out.Start("wsdlsoap:binding");
    out.Attribute("style", "rpc");
    out.Attribute("transport", "http://schemas.xmlsoap.org/soap/http");
    out.End();
    for (const DescribedOperation& op : Operations()) {
        const std::string name(op.name);
        out.Start("wsdl:operation");
        out.Attribute("name", name);
        out.Start("wsdlsoap:operation");
        // An empty action leaves the operation to be told from the element in the Body, which is
        // where ReadCall takes its name from.
        out.Attribute("soapAction", "");
        out.End();
        out.Start("wsdl:input");
        out.Attribute("name", name + "Request");
        EncodedBody(out);
        out.End();
        out.Start("wsdl:output");
        out.Attribute("name", name + "Response");
        EncodedBody(out);
        out.End();
        out.End();
    }
    out.End();
}

// The address goes in as given, so it should be the one clients can reach: a caller that finds the
// service through its description posts there.
void Service(Writer& out, std::string_view address)
{
    out.Start("wsdl:service");
    out.Attribute("name", kDescribedServiceName);
    out.Start("wsdl:port");
    out.Attribute("binding", "impl:" + BindingName());
    out.Attribute("name", kServiceName);
    out.Start("wsdlsoap:address");
    out.Attribute("location", address);
    out.End();
    out.End();
    out.End();
}

} // namespace

std::string ServiceDescription(std::string_view address)
{
    // Written as Axis 1 writes the description of an RPC/encoded service.
    Writer out;
    out.Start("wsdl:definitions");
    // The target namespace and the impl prefix carry the same URI, so a name defined in this
    // document is referred to as impl: plus the name. The prefixes are declared on the root
    // because they are used inside attribute values, such as "xsd:string", which the writer treats
    // as plain text and does not check.
    out.Attribute("targetNamespace", ServiceNamespace);
    out.Attribute("xmlns:impl", ServiceNamespace);
    out.Attribute("xmlns:soapenc", kEncodingNs);
    out.Attribute("xmlns:wsdl", "http://schemas.xmlsoap.org/wsdl/");
    out.Attribute("xmlns:wsdlsoap", "http://schemas.xmlsoap.org/wsdl/soap/");
    out.Attribute("xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
    Types(out);
    Messages(out);
    PortType(out);
    Binding(out);
    Service(out, address);
    out.End();
    return out.Finish();
}

} // namespace authorizer

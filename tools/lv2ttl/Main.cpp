// orvanta-lv2ttl: writes the LV2 bundle's manifest.ttl and dsp.ttl from the
// parameter table, so the ports hosts read are always the ones the plug-in
// has. It needs nothing but the table and the port layout (no JUCE), so a
// cross build can build it for the machine that runs the build.
//
//   orvanta-lv2ttl BUNDLE_DIR uri=URI binary=FILE minor=N micro=N release=TEXT
//                  vendor=TEXT class=LABEL
//
// `class` is the name of an lv2core plug-in class (ReverbPlugin for
// lv2:ReverbPlugin). Every key is required; a missing or unknown one, or a
// file that cannot be written, stops the program with exit status 2.

#include "lv2/Lv2Ports.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace
{
using orv::ParameterKind;
using orv::ParameterScale;
using orv::ParameterSpec;
using orv::ParameterUnit;

/** A float as a Turtle decimal that reads back as the same float. */
std::string number(float value)
{
    // std::to_chars writes the shortest text that reads back as the same float and ignores the
    // locale, so the decimal mark is a point on every build machine. 32 characters are ample for
    // that.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    // to_chars adds no terminating zero, so the end has to come from result.ptr.
    std::string written(text, result.ptr);
    // A whole number comes out bare, and Turtle would read it as an integer: 5 becomes 5.0. Text
    // with an exponent is already a valid Turtle number and stays as it is.
    if (written.find_first_of(".e") == std::string::npos)
        written += ".0";
    return written;
}

/** A Turtle string literal. */
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        // Either character would otherwise end the literal or start an escape, so a"b is written
        // as "a\"b".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Gives the unit as a prefixed name that relies on the units prefix describePlugin declares. None
// gives nullptr, and the caller then writes no unit at all.
const char* unitUri(ParameterUnit unit)
{
    switch (unit)
    {
        case ParameterUnit::Seconds: return "units:s";
        case ParameterUnit::Milliseconds: return "units:ms";
        case ParameterUnit::Hertz: return "units:hz";
        case ParameterUnit::Decibels: return "units:db";
        case ParameterUnit::None: break;
    }
    return nullptr;
}

// Writes the inside of one port's brackets; describePlugin writes the brackets themselves. Each
// statement ends in a semicolon, which Turtle allows before the closing bracket, so the optional
// lines can come and go freely.
void writeParameterPort(std::ostream& out, std::uint32_t index, const ParameterSpec& spec)
{
    // Hosts connect a port by its index and recognise it by its symbol, so changing a spec's id
    // breaks what they have saved for that port.
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(spec.id) << " ;\n"
        << "\t\tlv2:name " << quoted(spec.name) << " ;\n"
        << "\t\tlv2:default " << number(spec.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number(spec.start) << " ;\n"
        << "\t\tlv2:maximum " << number(spec.end) << " ;\n";
    // Ports added after the first release are optional to connect, so hosts
    // and sessions that know only the released ports keep working.
    if (index >= orv::lv2::kFirstAddedParameterPort)
        out << "\t\tlv2:portProperty lv2:connectionOptional ;\n";
    if (const char* unit = unitUri(spec.unit))
        out << "\t\tunits:unit " << unit << " ;\n";
    // The kind decides how a host shows and steps the control. A linear Float gets no property, as
    // that is what hosts assume.
    switch (spec.kind)
    {
        case ParameterKind::Bool: out << "\t\tlv2:portProperty lv2:toggled ;\n"; break;
        case ParameterKind::Int: out << "\t\tlv2:portProperty lv2:integer ;\n"; break;
        case ParameterKind::Choice:
        {
            // The scale points are the echo division labels whatever the spec is, so this branch
            // fits a parameter whose values are those labels in order. A choice with other labels
            // needs its own list.
            out << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";
            // A label's value is its place in the list, written as 0.0, 1.0, 2.0 and so on.
            // Reordering the labels would change what a stored value means.
            int choice = 0;
            for (const char* label : orv::kEchoDivisionHostLabels)
                out << "\t\tlv2:scalePoint [ rdfs:label " << quoted(label) << " ; rdf:value "
                    << number(static_cast<float>(choice++)) << " ] ;\n";
            break;
        }
        case ParameterKind::Float:
            if (spec.scale == ParameterScale::Logarithmic)
                out << "\t\tlv2:portProperty pprops:logarithmic ;\n";
            break;
    }
}

// Writes the inside of the brackets for a port that stands for no parameter. The uri is needed
// only for the audio ports, whose groups are named under it.
void writeFixedPort(std::ostream& out, orv::lv2::Port port, const std::string& uri)
{
    using namespace orv::lv2;
    // The symbol table starts at kInputLeft and has to follow the order of the enum, or ports
    // would swap symbols.
    const char* symbol = kFixedPortSymbols[port - kInputLeft];
    // The text the four audio ports share. The group must be "in" or "out", because those are the
    // two names describePlugin defines under the plug-in's URI, and the side tells hosts which
    // channel of the pair this is.
    auto audio = [&](const char* direction, const char* name, const char* side, const char* group)
    {
        out << "\t\ta " << direction << " , lv2:AudioPort ;\n"
            << "\t\tlv2:name \"" << name << "\" ;\n"
            << "\t\tlv2:designation pg:" << side << " ;\n"
            << "\t\tpg:group <" << uri << "#" << group << "> ;\n";
    };
    // The cast makes the stream print a number whatever type the enum is built on.
    out << "\t\tlv2:index " << static_cast<int>(port) << " ;\n"
        << "\t\tlv2:symbol " << quoted(symbol) << " ;\n";
    switch (port)
    {
        case kInputLeft: audio("lv2:InputPort", "Input Left", "left", "in"); break;
        case kInputRight: audio("lv2:InputPort", "Input Right", "right", "in"); break;
        case kOutputLeft: audio("lv2:OutputPort", "Output Left", "left", "out"); break;
        case kOutputRight: audio("lv2:OutputPort", "Output Right", "right", "out"); break;
        // On by default, so a host that leaves the port at its default hears the effect. A host
        // that knows the designation uses it as its bypass switch, with 0 for bypassed.
        case kEnabled:
            out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:name \"Enabled\" ;\n"
                << "\t\tlv2:designation lv2:enabled ;\n"
                << "\t\tlv2:portProperty lv2:toggled ;\n"
                << "\t\tlv2:default 1.0 ; lv2:minimum 0.0 ; lv2:maximum 1.0 ;\n";
            break;
        // The host raises this to 1 while it renders without real-time limits. It is no control
        // for the player, so notOnGUI keeps it off generated panels.
        case kFreewheel:
            out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:name \"Free-wheeling\" ;\n"
                << "\t\tlv2:designation lv2:freeWheeling ;\n"
                << "\t\tlv2:portProperty lv2:toggled , pprops:notOnGUI ;\n"
                << "\t\tlv2:default 0.0 ; lv2:minimum 0.0 ; lv2:maximum 1.0 ;\n";
            break;
        // An output the plug-in writes. Hosts read it, in sample frames, to line the plug-in up
        // with other tracks.
        case kLatency:
            out << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:name \"Latency\" ;\n"
                << "\t\tlv2:designation lv2:latency ;\n"
                << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
                << "\t\tunits:unit units:frame ;\n"
                << "\t\tlv2:default 0.0 ; lv2:minimum 0.0 ; lv2:maximum 0.0 ;\n";
            break;
        // Carries events instead of one value, so it has no default or range. The time:Position
        // line tells the host to send its tempo and transport here.
        case kControl:
            out << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
                << "\t\tlv2:name \"Control\" ;\n"
                << "\t\tatom:bufferType atom:Sequence ;\n"
                << "\t\tatom:supports time:Position ;\n"
                << "\t\tlv2:designation lv2:control ;\n";
            break;
        // This enumerator marks where the added parameter ports begin and has no fixed text to
        // write.
        case kFirstAddedParameterPort: break;
    }
}

// Builds the whole of dsp.ttl in memory, so nothing reaches the disk before the text is complete.
// Each args.at throws on a missing key, which main rules out before calling.
std::string describePlugin(const std::map<std::string, std::string>& args)
{
    const auto& uri = args.at("uri");
    std::ostringstream out;
    // Turtle prefixes hold for one file only, and a term whose prefix is not declared makes the
    // file unreadable to a parser. A new vocabulary used below or in the port writers needs its
    // line here.
    out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix mod: <http://moddevices.com/ns/mod#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
           "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

    // The pedalboard hosts' two names for a pedal, declared here as the
    // bundle uses them, so that validators with no schema for that
    // vocabulary know what they are.
    out << "mod:brand\n\ta rdf:Property , owl:DatatypeProperty ;\n\trdfs:label \"brand\" ;\n"
           "\trdfs:comment \"The maker's name as a pedalboard host prints it on the pedal (at most 16 characters).\" ;\n"
           "\trdfs:range xsd:string .\n\n"
           "mod:label\n\ta rdf:Property , owl:DatatypeProperty ;\n\trdfs:label \"label\" ;\n"
           "\trdfs:comment \"The plug-in's name as a pedalboard host prints it on the pedal (at most 16 characters).\" ;\n"
           "\trdfs:range xsd:string .\n\n";

    // The two groups the audio ports refer to. They let a host treat left and right as one stereo
    // pair, and pg:source ties the output pair to the input pair.
    out << "<" << uri << "#in>\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"in\" ;\n\trdfs:label \"Input\" .\n\n"
        << "<" << uri << "#out>\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"out\" ;\n"
        << "\trdfs:label \"Output\" ;\n\tpg:source <" << uri << "#in> .\n\n";

    // The brand and label are the short names pedalboard hosts show on a
    // pedal (the MOD extension limits them to 16 characters).
    const auto& vendor = args.at("vendor");
    // Everything from here to the end of the port list describes this one subject, so statements
    // end in semicolons and the full stop comes only after the last port. The versions are written
    // without quotes and so have to be plain integers.
    out << "<" << uri << ">\n"
        << "\ta lv2:Plugin , lv2:" << args.at("class") << " , doap:Project ;\n"
        << "\tdoap:name \"Orvanta\" ;\n"
        << "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n"
        << "\tdoap:maintainer [ foaf:name " << quoted(vendor) << " ] ;\n"
        << "\tdoap:release [ doap:revision " << quoted(args.at("release")) << " ] ;\n"
        << "\tlv2:minorVersion " << args.at("minor") << " ;\n"
        << "\tlv2:microVersion " << args.at("micro") << " ;\n"
        << "\tmod:brand " << quoted(vendor.substr(0, 16)) << " ;\n"
        << "\tmod:label \"Orvanta\" ;\n"
        << "\trdfs:comment \"Guitar effects in which every note rises as a hill: rotary speaker, drum echo, "
           "shimmer and freeze reverb over a landscape of synthesised voices.\" ;\n"
        << "\tlv2:requiredFeature urid:map ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength , log:log ;\n"
        << "\topts:supportedOption bufsz:maxBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n";

    // Opens the first port's bracket. The loop closes and reopens it between ports, and the line
    // after the loop closes the last one.
    out << "\tlv2:port [\n";
    // Ports are written from 0 upwards without a gap, as LV2 requires of port indices.
    for (std::uint32_t index = 0; index < orv::lv2::kNumPorts; ++index)
    {
        // Port 0 needs no separator, as its bracket is already open.
        if (index > 0)
            out << "\t] , [\n";
        // A row of 0 or more is the port's place in kParameters; a negative one means a fixed
        // port. The ports therefore follow the layout in Lv2Ports.h, and no order is kept here.
        if (const int row = orv::lv2::parameterOfPort(index); row >= 0)
            writeParameterPort(out, index, orv::kParameters[row]);
        else
            writeFixedPort(out, static_cast<orv::lv2::Port>(index), uri);
    }
    out << "\t] .\n";
    return out.str();
}

// The manifest is what a host reads while scanning bundles, so it stays short and sends the host
// to dsp.ttl for the rest. Binary and versions come from the same arguments as there, which keeps
// the two files in step.
std::string describeManifest(const std::map<std::string, std::string>& args)
{
    std::ostringstream out;
    // Instance-access is written below as a full URI and so needs no prefix here. The binary's
    // name is resolved against the bundle folder, and the plug-in and its editor share it.
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << args.at("uri") << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << args.at("binary") << "> ;\n"
        << "\tlv2:minorVersion " << args.at("minor") << " ;\n"
        << "\tlv2:microVersion " << args.at("micro") << " ;\n"
        << "\tui:ui <" << args.at("uri") << "#ui> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> .\n\n"
        // The editor, embedded in the host's window, from the same library:
        // with instance-access it shows the playing instance's landscape.
        << "<" << args.at("uri") << "#ui>\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" << args.at("binary") << "> ;\n"
        << "\tlv2:requiredFeature ui:parent , ui:idleInterface ;\n"
        << "\tlv2:optionalFeature ui:resize , opts:options , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        // The host's scale for the UI; without it the UI fits the screen.
        << "\topts:supportedOption ui:scaleFactor ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
    return out.str();
}

// Replaces the file if it exists but does not create folders, so the bundle folder must be there
// already.
bool write(const std::string& path, const std::string& text)
{
    // Binary mode keeps the line ends as written on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a full disk may show only here. A failed open leaves the
    // stream failed as well, and the single check after this covers opening, writing and closing.
    file.close();
    if (file.fail())
    {
        std::fprintf(stderr, "orvanta-lv2ttl: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Both the keys that are accepted and the keys that are required: one added here must be
    // passed by every caller of the program.
    const char* keys[] = { "uri", "binary", "minor", "micro", "release", "vendor", "class" };
    // Only the folder is checked here; missing keys are reported by name further down.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: orvanta-lv2ttl BUNDLE_DIR uri=... binary=... minor=... micro=... release=... "
                             "vendor=... class=...\n");
        return 2;
    }
    std::map<std::string, std::string> args;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The first equals sign splits the argument, so a value may contain more of them:
        // vendor=A=B gives A=B. Without any, key becomes the whole argument and the check below
        // refuses it.
        const auto equals = arg.find('=');
        const auto key = arg.substr(0, equals);
        if (equals == std::string::npos || std::find(std::begin(keys), std::end(keys), key) == std::end(keys))
        {
            std::fprintf(stderr, "orvanta-lv2ttl: unknown argument %s\n", arg.c_str());
            return 2;
        }
        // A key given twice keeps its last value.
        args[key] = arg.substr(equals + 1);
    }
    // An empty value counts as missing, because minor= would leave a statement without its number.
    // The count is tested first, so args[key] never adds an entry.
    for (const char* key : keys)
        if (args.count(key) == 0 || args[key].empty())
        {
            std::fprintf(stderr, "orvanta-lv2ttl: %s=... is missing\n", key);
            return 2;
        }

    const std::string bundle = argv[1];
    // The description goes first, and a failure stops before the manifest, so a manifest is not
    // written that points to a dsp.ttl this run could not write.
    if (! write(bundle + "/dsp.ttl", describePlugin(args)) || ! write(bundle + "/manifest.ttl", describeManifest(args)))
        return 2;
    return 0;
}

// Arbitrary bytes into the XML store's text loading, then path queries and
// edits on whatever it accepted. A first line of at most 80 bytes is taken as
// the path; without one a fixed set of paths is used.
#include "facility/BoostXmlParser.hh"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string path = "a/b,id=1/c";
    size_t nl = input.find('\n');
    if (nl != std::string::npos && nl <= 80) {
        path = input.substr(0, nl);
        input.erase(0, nl + 1);
    }

    BoostXmlParser p;
    p.SetQuiet();
    if (!p.LoadFromString("f", input)) return 0;

    const std::string paths[] = {path, "", "a", "a/<xmlattr>/x", "a/b[@id='1']"};
    for (const std::string& q : paths) {
        p.PutContent("f", q, "");
        p.PutContent("f", q, "id");
        p.hasPath("f", q);
        p.PutNumOfElements("f", q);
        p.PutAttValList("f", q, "id");
        p.PutElemContList("f", q, "c");
        p.PutChildrenElemNames("f", q);
        boost::property_tree::ptree* node = p.PutNode("f", q, "");
        if (node != nullptr) p.PutFoundChildNodes(node, "b");
    }
    p.OutAllToString("f", true);
    p.OutToString("f", path, false);
    if (p.CopyTree("f", "g")) {
        p.AddElement("g", path, "text");
        p.AddElement("g", path, std::vector<std::string>{"id"}, std::vector<std::string>{"2"});
        p.RemoveElement("g", path, "id");
        p.RemoveElement("g", path, "");
        p.OutAllToString("g", false);
    }
    return 0;
}

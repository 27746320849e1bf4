/*
 * Checks BoostXmlParser through its public calls: loading, searching by path, editing, writing and
 * the exact text of its messages. Trees are stored under string keys, and calls without a key act
 * on the current one, which a successful load, copy or creation switches, so the order of calls
 * within a test matters. Path searches and edits run mostly from a table of steps, with a fresh
 * parser for each case. Captured collects what a call writes, Msg builds the expected line, and
 * Show and Join turn nodes and lists into text for comparison.
 */
#include "facility/BoostXmlParser.hh"
#include "core/tests/TestSupport.hh"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>

using boost::property_tree::ptree;
using kolta_test::Captured;
using kolta_test::Lines;

namespace {

// Spelling the type out in calls such as AddElement("a/b", Strings{"k"}, Strings{"1"}) selects the
// attribute form of AddElement rather than the one that sets text.
typedef std::vector<std::string> Strings;

// Written text begins with this, and its line break is there even when the rest is not indented,
// so expectations for OutToString and OutAllToString are built on it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// One tree for every path-language case: duplicate names, attribute and child
// conditions, a comment, an attribute-less element and a repeated parent.
const char* kFixture = R"(<?xml version="1.0" encoding="utf-8"?>
<doc>
  <!-- fixture -->
  <a x="1">
    <b id="3" x="1"><c>first</c></b>
    <b id="4"><c>second</c></b>
  </a>
  <r>
    <item id="1"><sub>one</sub></item>
    <item id="2" note="n2"/>
    <item id="2" note="n3"><sub>three</sub></item>
    <item id=""><kind>fast</kind></item>
    <item tag="nm"><name>foo</name></item>
    <item k:v="w" t="12:30"/>
    <item id="3"><kind>slow</kind></item>
  </r>
  <x><w/></x>
  <x><y><z>deep</z></y></x>
</doc>
)";

// A semicolon follows every value instead of standing between values, so an empty list gives ""
// while a list holding one empty string gives ";". The result "1;2;2;;3;" therefore shows an empty
// fourth value.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += x + ";";
    return s;
}

// A node shown by its text and its attributes; the document root by name.
std::string Show(BoostXmlParser& p, ptree* n) {
    // Null is tested first because the code below reads through the pointer. The next line asks
    // for the node of an empty path, which is the root, so Show expects the document under the key
    // "t"; with another key the root would not be recognised.
    if (n == nullptr) return "null";
    if (n == p.PutNode("t", "", "")) return "ROOT";
    std::string s = n->data() + "{";
    // Boost keeps the attributes of an element in a child called <xmlattr>. An element without
    // attributes has no such child, and its text is then followed by an empty pair of braces.
    auto attrs = n->find("<xmlattr>");
    if (attrs != n->not_found()) {
        bool first = true;
        for (auto& a : attrs->second) {
            // The comma goes before each attribute but the first: id=2 and note=n2 on an element
            // without text give {id=2,note=n2}.
            s += (first ? "" : ",") + a.first + "=" + a.second.data();
            first = false;
        }
    }
    return s + "}";
}

// The process id keeps test processes running at the same time from using each other's files.
// Within one process the names must differ by themselves, and the caller removes the file.
std::string TempPath(const std::string& name) {
    return "/tmp/yxa_xml_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode keeps line breaks as given. The stream closes when the function returns, so the file
// is complete before a parser opens it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
}

// Adds the class prefix and the line break, so expected lines hold just the part that varies.
// Several messages in a row are joined with +, as for an unclosed bracket, which is reported first
// and then fails as a path.
std::string Msg(const std::string& text) { return "BoostXmlParser::" + text + "\n"; }

}  // namespace

// Each row pins the result and the written output of one call. A new rule of the path language
// belongs here as a row, with probes if the call edits the tree.
TEST(BoostXmlParser, PathLanguageOnOneFixture) {
    enum Op { Content, Node, Has, Count, AttVals, ElemConts, Children, Add, AddAttr, Remove };
    // The result of any operation is compared as text, so one string field serves contents,
    // counts, booleans and lists. What arg means depends on op: an attribute name, a child name, a
    // new text, or name=value for AddAttr.
    struct Step {
        Op op;
        const char* path;
        const char* arg;
        std::string expected;
    };
    struct Case {
        Step step;
        std::string out;              // everything the step writes
        std::vector<Step> afterwards = {};  // probes of the edited tree
    };
    // Node steps expect this PutContent text as well, because PutNode reports a failed search with
    // the same words.
    const std::string notFound = "PutContent::False to search path=";
    // Messages show the normalised path: doc/a/b[@id='4'][@x='1']/c is reported as
    // doc.a.b,id=4,x=1.c. A search takes the first match and stays with it, so item,id=2/sub fails
    // although the second item with id 2 has a sub. Selections on the last segment follow other
    // rules than searches: item,id=2,note=n3 finds a node but counts 0, and item,id= finds the
    // item with id 1 but counts the single item whose id is empty.
    const Case cases[] = {
        // Normalisation
        {{Content, "doc/a/b/c", "", "first"}, ""},
        {{Content, "/doc/a/b/c/", "", "first"}, ""},
        {{Content, "doc / a / b / c", "", "first"}, ""},
        {{Content, "doc.a.b,id=4.c", "", "second"}, ""},
        {{Content, "doc/a/b[@id='4']/c", "", "second"}, ""},
        {{Content, "doc/a/b[@id=\"3\"][@x='1']/c", "", "first"}, ""},
        {{Content, "doc/a/b[@id='4'][@x='1']/c", "", ""}, Msg(notFound + "doc.a.b,id=4,x=1.c")},
        {{Has, "doc//a", "", "false"}, ""},
        {{Content, "doc/a/b[@id='3'", "", ""},
         Msg("Invalid XPath format, not bracket:doc.a.b[@id='3'") + Msg(notFound + "doc.a.b[@id='3'")},
        // Which node wins, and where a failed search stops
        {{Node, "doc/r/item,id=2", "", "{id=2,note=n2}"}, ""},
        {{Node, "doc/r/item,id=2,note=n3", "", "{id=2,note=n3}"}, ""},
        {{Has, "doc/r/item,id=2/sub", "", "false"}, ""},
        {{Node, "doc/r/item,id=2/sub", "", "{id=2,note=n2}"}, Msg(notFound + "doc.r.item,id=2.sub")},
        {{Node, "doc/a/b/zz", "", "ROOT"}, Msg(notFound + "doc.a.b.zz")},
        {{Node, "doc/r/item,id=", "", "{id=1}"}, ""},
        {{Node, "doc/r/item,name=foo", "", "{tag=nm}"}, ""},
        {{Node, "doc/r/item,kind:fast", "", "{id=}"}, ""},
        {{Node, "doc/r/item,k:v=w", "", "{k:v=w,t=12:30}"}, ""},
        {{Node, "doc/r/item,t=12:30", "", "{k:v=w,t=12:30}"}, ""},
        {{Has, "doc/r/item,flag", "", "false"}, ""},
        {{Content, "doc/x/y/z", "", ""}, Msg(notFound + "doc.x.y.z")},  // never backtracks to the second x
        {{Content, "doc/a/<xmlattr>/x", "", "1"}, ""},
        {{Content, "doc/a/b", "x", "1"}, ""},
        {{Content, "doc/a/b", "nope", ""}, Msg("PutContent >> attribute(nope) is not existed in doc.a.b.")},
        // Last-segment selections
        {{Count, "doc/r/item", "", "7"}, ""},
        {{Count, "doc/r/item,id=2", "", "2"}, ""},
        {{Count, "doc/r/item,id=", "", "1"}, ""},
        {{Count, "doc/r/item,kind:fast", "", "0"}, ""},
        {{Count, "doc/r/item,id=2,note=n3", "", "0"}, ""},
        {{Count, "doc/zz/item", "", "0"}, Msg("PutNumOfElements >> not found path=doc.zz")},
        {{AttVals, "doc/r/item", "id", "1;2;2;;3;"}, ""},
        {{AttVals, "doc/r/item,id=2", "note", ""}, ""},
        {{AttVals, "doc/zz/item", "id", ""}, ""},
        {{AttVals, "doc/r/item,id=2,note=n3/sub", "id", ""}, ""},
        {{ElemConts, "doc/r/item", "sub", "one;three;"}, ""},
        {{ElemConts, "doc/a/b", "c", "first;second;"}, ""},
        {{Children, "doc", "", "<xmlcomment>;a;r;x;x;"}, ""},
        {{Children, "doc/a/b", "", "<xmlattr>;c;"}, ""},
        {{Children, "doc/r/item,id=2,note=n3", "", "<xmlattr>;sub;"}, ""},
        {{Children, "doc/nope", "", ""}, ""},
        // Creation
        {{Add, "doc/r/item,id=3,kind:fast/val", "v", "true"},
         "",
         {{Count, "doc/r/item,id=3", "", "2"},
          {Content, "doc/r/item,id=3,kind:fast/val", "", "v"},
          {Children, "doc/r/item,id=3,kind:fast", "", "<xmlattr>;kind;val;"},
          {Children, "doc/r/item,id=3,kind:slow", "", "<xmlattr>;kind;"}}},
        {{Add, "doc/x/y/z", "new", "true"}, "", {{ElemConts, "doc/x/y", "z", "new;"}, {Children, "doc", "", "<xmlcomment>;a;r;x;x;"}}},
        {{Add, "doc/r/item,id=2/sub", "s", "true"}, "", {{Content, "doc/r/item,note=n2/sub", "", "s"}}},
        {{Add, "doc/a/b,x=1", "t", "true"}, "", {{Content, "doc/a/b", "", "t"}, {Count, "doc/a/b", "", "2"}}},
        {{Add, "doc/r/item,flag", "v", "false"},
         Msg("AddElement::False to search path=doc.r.item,flag"),
         {{Count, "doc/r/item", "", "7"}}},
        {{Add, "doc//q", "v", "false"}, Msg("AddElement::False to search path=doc..q"), {{Children, "doc", "", "<xmlcomment>;a;r;x;x;"}}},
        {{AddAttr, "doc/a/b,id=4", "x=9", "true"}, "", {{Node, "doc/a/b,id=4", "", "{id=4,x=9}"}}},
        {{AddAttr, "doc/a/b,id=3", "x=9", "true"}, "", {{Node, "doc/a/b,id=3", "", "{id=3,x=9}"}}},
        {{AddAttr, "doc/new/e", "k=1", "true"}, "", {{Children, "doc/new/e", "", "<xmlattr>;"}, {Content, "doc/new/e", "k", "1"}}},
        // Removal
        {{Remove, "doc/r/item", "", "true"}, "", {{Count, "doc/r/item", "", "0"}, {Children, "doc", "", "<xmlcomment>;a;r;x;x;"}}},
        {{Remove, "doc/r/item,id=2", "", "true"}, "", {{Count, "doc/r/item", "", "5"}, {AttVals, "doc/r/item", "id", "1;;3;"}}},
        {{Remove, "doc/r/item,id=2", "note", "true"},
         "",
         {{Count, "doc/r/item,id=2", "", "2"}, {AttVals, "doc/r/item", "note", ""}, {Children, "doc/r/item,id=2", "", "<xmlattr>;"}}},
        {{Remove, "doc/r/item,id=", "", "true"}, "", {{Count, "doc/r/item", "", "6"}, {Count, "doc/r/item,id=", "", "0"}}},
        {{Remove, "doc/r/item,name=foo", "", "true"}, "", {{AttVals, "doc/r/item", "tag", ""}}},
        {{Remove, "doc/r/item,t=12:30", "t", "true"}, "", {{Children, "doc/r/item,k:v=w", "", "<xmlattr>;"}, {AttVals, "doc/r/item", "t", ""}}},
        {{Remove, "doc/a/b", "x", "true"}, "", {{Children, "doc/a/b", "", "<xmlattr>;c;"}, {Node, "doc/a/b", "", "{id=3}"}}},
        {{Remove, "doc/a/b,id=4", "id", "true"}, "", {{Children, "doc/a/b,c:second", "", "c;"}}},
        {{Remove, "doc/x/w", "", "true"}, "", {{Children, "doc/x", "", ""}, {Content, "doc/x/y/z", "", ""}}},
        {{Remove, "doc/r/item,flag", "", "false"}, "", {{Count, "doc/r/item", "", "7"}}},
        {{Remove, "doc/r/item,id=9", "", "false"}, ""},
        {{Remove, "doc/zz/item", "", "false"}, ""},
        {{Remove, "", "", "false"}, "", {{Children, "", "", "doc;"}}},
    };

    // The parser is made anew for each case, so an Add or Remove in one row cannot change what a
    // later row sees.
    for (const Case& c : cases) {
        BoostXmlParser p;
        ASSERT_TRUE(p.LoadFromString("t", kFixture));
        // Holds the parser by reference, so the probes run afterwards see the tree as the step
        // left it.
        auto run = [&p](const Step& s) -> std::string {
            std::string arg = s.arg;
            switch (s.op) {
            case Content: return p.PutContent("t", s.path, arg);
            case Node: return Show(p, p.PutNode("t", s.path, arg));
            case Has: return p.hasPath("t", s.path) ? "true" : "false";
            case Count: return std::to_string(p.PutNumOfElements("t", s.path));
            case AttVals: return Join(p.PutAttValList("t", s.path, arg));
            case ElemConts: return Join(p.PutElemContList("t", s.path, arg));
            case Children: return Join(p.PutChildrenElemNames("t", s.path));
            case Add: return p.AddElement("t", s.path, arg) ? "true" : "false";
            case AddAttr: {
                // Splits at the first equals sign: for "x=9" eq is 1, which gives the name x and
                // the value 9. An AddAttr row must contain one.
                size_t eq = arg.find('=');
                return p.AddElement("t", s.path, Strings{arg.substr(0, eq)}, Strings{arg.substr(eq + 1)}) ? "true" : "false";
            }
            case Remove: return p.RemoveElement("t", s.path, arg) ? "true" : "false";
            }
            // Reached by no listed operation. No row expects "?", so an operation added to the
            // enum without a branch here shows up as a failed comparison.
            return "?";
        };
        std::string got;
        // Result and output are taken from the same call, because repeating an Add or Remove would
        // meet a tree that is already changed.
        std::string out = Captured([&] { got = run(c.step); });
        std::string name = std::string(c.step.path) + " [" + c.step.arg + "]";
        EXPECT_EQ(got, c.step.expected) << name;
        EXPECT_EQ(out, c.out) << name;
        for (const Step& probe : c.afterwards) {
            std::string seen;
            // The output of a probe is dropped and just its result is compared. Some probes are
            // meant to miss: once doc/x/w is removed, doc/x/y/z still ends in the first x and
            // writes a message.
            Captured([&] { seen = run(probe); });
            EXPECT_EQ(seen, probe.expected) << name << " then " << probe.path << " [" << probe.arg << "]";
        }
    }
}

// Covers the overloads that start from a node instead of a key. The pointers lead into the stored
// tree, so they hold while that tree is neither replaced nor cleared.
TEST(BoostXmlParser, NodeFormsWalkEveryElementOnce) {
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString(kFixture));
    // An empty path without a key gives the root of the current tree, and the searches below start
    // from there.
    ptree* root = p.PutNode("", "");
    ptree* r = p.PutNode(root, "doc/r", "");
    std::vector<ptree*> items = p.PutFoundChildNodes(r, "item");
    ASSERT_EQ(items.size(), 7u);
    std::vector<std::string> ids, kinds;
    p.SetQuiet();  // two items lack the id attribute
    for (ptree* it : items) {
        ids.push_back(p.PutContent(it, "", "id"));
        // hasPath is asked first so that a missing kind shows as "-", which an empty content could
        // not be told from.
        kinds.push_back(p.hasPath(it, "kind") ? p.PutContent(it, "kind", "") : "-");
    }
    // The three empty values in a row come from different items: one has id="", the next two have
    // no id at all. PutContent returns an empty string in both situations.
    EXPECT_EQ(Join(ids), "1;2;2;;;;3;");
    EXPECT_EQ(Join(kinds), "-;-;-;fast;-;-;slow;");
    // Compares addresses, so the selection must return the very nodes of the tree in document
    // order, not copies of them.
    EXPECT_EQ(p.PutFoundChildNodes(r, "item,id=2"), (std::vector<ptree*>{items[1], items[2]}));
    EXPECT_EQ(p.PutNumOfElements(r, "item,note=n3"), 1u);
    // Items without a note leave no gap in the list, unlike the ids collected one by one above.
    EXPECT_EQ(Join(p.PutAttValList(r, "item", "note")), "n2;n3;");
    EXPECT_EQ(Join(p.PutElemContList(r, "item", "kind")), "fast;slow;");
    EXPECT_EQ(Join(p.PutChildrenElemNames(items[0], "")), "<xmlattr>;sub;");
    // The same element reached from a node and from the root must be one and the same address.
    EXPECT_EQ(p.PutNode(r, "item,id=3/kind", ""), p.PutNode("doc/r/item,id=3/kind", ""));
    // The stop node of a failed search below a node is that node.
    EXPECT_EQ(p.PutNode(r, "item/zz", ""), r);
    // A null node is a failure, never a crash.
    p.SetQuiet(false);
    std::string out = Captured([&] {
        EXPECT_EQ(p.PutContent(static_cast<ptree*>(nullptr), "a", ""), "");
        EXPECT_EQ(p.PutNode(static_cast<ptree*>(nullptr), "a", ""), nullptr);
        EXPECT_TRUE(p.PutFoundChildNodes(nullptr, "a/b").empty());
        EXPECT_FALSE(p.hasPath(static_cast<ptree*>(nullptr), "a"));
        EXPECT_TRUE(p.PutAttValList(static_cast<ptree*>(nullptr), "a", "x").empty());
    });
    // Five calls write three lines: hasPath and PutAttValList stay silent on a null node. The last
    // line comes from PutFoundChildNodes and names a, the parent part of a/b, because the parent
    // is looked up before its children are selected.
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"BoostXmlParser::PutContent::False to search path=a",
                                                     "BoostXmlParser::PutContent::False to search path=a",
                                                     "BoostXmlParser::PutNumOfElements >> not found path=a"}));
}

// A string counts as XML text if the declaration stands at its very start; anything before it,
// even a blank, makes Load take the string for a file name. The current key shows which way was
// taken: stringxml for text, an automatic key for a file.
TEST(BoostXmlParser, LoadTellsTextFromFileNames) {
    struct Case {
        const char* what;
        std::string arg;
        bool loaded;
        bool stringFlag;
        const char* current;
    } cases[] = {
        {"declaration first", "<?xml version=\"1.0\"?><a>1</a>", true, true, "stringxml"},
        {"blank before declaration", " <?xml version=\"1.0\"?><a>1</a>", false, false, "BOOSTXMLPARSERKEY0"},
        {"line break before declaration", "\n<?xml version=\"1.0\"?><a>1</a>", false, false, "BOOSTXMLPARSERKEY0"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a>1</a>", false, false, "BOOSTXMLPARSERKEY0"},
        {"no declaration", "<a/>", false, false, "BOOSTXMLPARSERKEY0"},
        {"malformed text", "<?xml version=\"1.0\"?><a>", false, true, "stringxml"},
    };
    // A new parser for each row keeps the number in the automatic key at 0.
    for (const Case& c : cases) {
        BoostXmlParser p;
        // Starts as true so that the rows expecting false prove that Load returned it.
        bool ok = true;
        std::string out = Captured([&] { ok = p.Load(c.arg); });
        EXPECT_EQ(ok, c.loaded) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(p.isLoadXmlString(), c.stringFlag) << c.what;
        EXPECT_EQ(p.PutCurrentKey(), c.current) << c.what;
        // A failed load stores nothing, although the line above shows that it has already set the
        // current key.
        EXPECT_EQ(p.PutSize(), c.loaded ? 1u : 0u) << c.what;
    }

    // A failed keyless file load leaves a current key that names no tree.
    BoostXmlParser p;
    std::string out = Captured([&] {
        EXPECT_FALSE(p.Load(TempPath("missing.xml")));
        EXPECT_EQ(p.PutContent("a"), "");
    });
    EXPECT_EQ(out, Msg("PutContent:: no key = BOOSTXMLPARSERKEY0"));
}

// Automatic keys take the next number and do not fill gaps. After KEY0 is cleared one tree is
// left, so a number taken from the tree count would be 1 and would hit the document of f2; the
// third load gets 2 instead.
TEST(BoostXmlParser, AutomaticKeysNeverReplaceAStoredDocument) {
    std::string f1 = TempPath("one.xml"), f2 = TempPath("two.xml"), f3 = TempPath("three.xml");
    WriteFile(f1, "<a>1</a>");
    WriteFile(f2, "<a>2</a>");
    WriteFile(f3, "<a>3</a>");
    BoostXmlParser p;
    ASSERT_TRUE(p.Load(f1));
    ASSERT_TRUE(p.Load(f2));
    EXPECT_EQ(p.PutKeys(), (std::vector<std::string>{"BOOSTXMLPARSERKEY0", "BOOSTXMLPARSERKEY1"}));
    p.Clear("BOOSTXMLPARSERKEY0");
    ASSERT_TRUE(p.Load(f3));
    EXPECT_EQ(p.PutKeys(), (std::vector<std::string>{"BOOSTXMLPARSERKEY1", "BOOSTXMLPARSERKEY2"}));
    EXPECT_EQ(p.PutContent("BOOSTXMLPARSERKEY1", "a", ""), "2");
    EXPECT_EQ(p.PutContent("a"), "3");
    // A tree created without a key draws from the same numbering as file loads, hence 3 after 0, 1
    // and 2.
    EXPECT_TRUE(p.CreateNewTree());
    EXPECT_EQ(p.PutCurrentKey(), "BOOSTXMLPARSERKEY3");
    // Constructors load as Load does.
    BoostXmlParser q(f1), r("k", f2);
    // The numbering belongs to the parser object: q starts at 0 although p has reached 3.
    EXPECT_EQ(q.PutContent("BOOSTXMLPARSERKEY0", "a", ""), "1");
    EXPECT_EQ(r.PutCurrentKey(), "k");
    EXPECT_EQ(r.PutContent("a"), "2");
    // The files are removed last because the constructors of q and r read f1 and f2 again.
    std::remove(f1.c_str());
    std::remove(f2.c_str());
    std::remove(f3.c_str());
}

// String loads without a key share the key stringxml, so the second replaces the first. This
// differs from file loads, which get a new key each time.
TEST(BoostXmlParser, StringLoadsAndTheirFailures) {
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString("<a>1</a>"));
    ASSERT_TRUE(p.LoadFromString("<a>2</a>"));
    EXPECT_EQ(p.PutKeys(), std::vector<std::string>{"stringxml"});
    EXPECT_EQ(p.PutContent("a"), "2");

    BoostXmlParser q;
    ASSERT_TRUE(q.Load("k", TempPath("missing.xml")) == false);
    EXPECT_FALSE(q.isLoadXmlString());
    ASSERT_TRUE(q.LoadFromString("k", "<a>1</a>"));
    ASSERT_TRUE(q.CreateNewTree("other"));
    // A failed load under a key in use must leave everything as it was: the old tree, the number
    // of trees and the current key. The tree "other" was created just before so that a wrong
    // switch to k would be seen.
    std::string out = Captured([&] { EXPECT_FALSE(q.LoadFromString("k", "<a><b></a>")); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(q.PutCurrentKey(), "other");
    EXPECT_TRUE(q.isLoadXmlString());
    EXPECT_EQ(q.PutContent("k", "a", ""), "1");
    EXPECT_EQ(q.PutSize(), 2u);
    // A replaced tree moves to the end of the key order.
    ASSERT_TRUE(q.LoadFromString("k", "<a>3</a>"));
    EXPECT_EQ(q.PutKeys(), (std::vector<std::string>{"other", "k"}));
}

// Runs of blanks, tabs and line breaks inside element text shrink to one space and the ends are
// trimmed, while an attribute value keeps its blanks exactly.
TEST(BoostXmlParser, ReadingTrimsTextsAndKeepsAttributes) {
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString("<a n='  x   y '>\n   one \t two\n\n three   <b>  z </b></a>"));
    EXPECT_EQ(p.PutContent("a"), "one two three");
    EXPECT_EQ(p.PutContent("a/b"), "z");
    EXPECT_EQ(p.PutContent("a", "n"), "  x   y ");
    // Character references are decoded, CDATA is text.
    ASSERT_TRUE(p.LoadFromString("<a>&lt;&#65;&amp;<![CDATA[<x>]]></a>"));
    // The pieces join without separators: &lt; gives <, &#65; gives A, &amp; gives &, and the
    // CDATA part adds <x> as plain characters.
    EXPECT_EQ(p.PutContent("a"), "<A&<x>");
}

// The document declares two external entities that point to an existing file, one by a file URL
// and one by a bare path. The file has to exist, or the absence of its content from the tree would
// prove nothing.
TEST(BoostXmlParser, NeverFetchesWhatADocumentNames) {
    std::string secret = TempPath("secret.txt");
    WriteFile(secret, "SECRET-CONTENT");
    // The text begins with the declaration because Load would otherwise take it for a file name.
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e SYSTEM \"file://" + secret +
                      "\">\n<!ENTITY f SYSTEM \"" + secret + "\">\n]>\n<r><v>&e;</v><w>&f;</w></r>";
    BoostXmlParser p;
    ASSERT_TRUE(p.Load(doc));
    std::string all = p.OutAllToString();
    EXPECT_EQ(all.find("SECRET"), std::string::npos) << all;
    // The reference stays in the text as written instead of being replaced or dropped.
    EXPECT_EQ(p.PutContent("r/v"), "&e;");
    std::remove(secret.c_str());
}

// Nesting beyond what the reader accepts must come back as false, with nothing stored, instead of
// exhausting the stack. A depth of 1500 has to load and one of 200000 has to be refused.
TEST(BoostXmlParser, DeepNestingIsRefusedNotACrash) {
    auto nested = [](size_t n) {
        std::string s = "<?xml version=\"1.0\"?>";
        // Each level adds one real level of depth, plus things that look like tags or tag ends but
        // are not: a > inside an attribute value, a tag in a comment and one in CDATA. The empty d
        // opens and closes at the same level, so just the a elements need closing below.
        for (size_t i = 0; i < n; ++i) s += "<a x='>'><!-- <b> --><![CDATA[<c>]]><d/>";
        for (size_t i = 0; i < n; ++i) s += "</a>";
        return s;
    };
    BoostXmlParser p;
    EXPECT_TRUE(p.LoadFromString("ok", nested(1500)));
    EXPECT_TRUE(p.hasPath("ok", std::string("a/a/a/a/a/a/a/a/a/a/d")));
    EXPECT_FALSE(p.LoadFromString("deep", nested(200000)));
    EXPECT_FALSE(p.hasKey("deep"));
    // Markup that looks as if it hid the nesting but does not for the reader:
    // a quote inside an attribute name, and a declaration that is no document
    // type declaration (vertical tab) with a bracket.
    std::string many;
    for (int i = 0; i < 200000; ++i) many += "<a>";
    const std::string disguised[] = {
        "<?xml version=\"1.0\"?><r b\"c='1'>" + many + "\"",
        "<?xml version=\"1.0\"?><!DOCTYPE\v[" + many + "]>",
    };
    for (const std::string& text : disguised) EXPECT_FALSE(p.LoadFromString("deep", text));
    // The counterpart to the refusals above: the same odd attribute name loads when the nesting is
    // shallow, so the name alone is no reason to refuse.
    EXPECT_TRUE(p.LoadFromString("fine", "<?xml version=\"1.0\"?><r b\"c='1'><a><a/></a></r>"));
    EXPECT_EQ(p.PutContent("fine", "r", "b\"c"), "1");
    std::string file = TempPath("deep.xml");
    // The declaration is 21 characters long, so the file starts directly with the first a element.
    // The depth limit must hold for files too, and without a declaration.
    WriteFile(file, nested(200000).substr(21));
    EXPECT_FALSE(p.Load("deepfile", file));
    std::remove(file.c_str());
}

// The same document is loaded once from a string and once from a file, and both trees must give
// equal answers and equal output.
TEST(BoostXmlParser, LargeDocumentsAndWideElementsReadAlike) {
    // Above a megabyte the reader works in its own scratch mappings, and wide
    // elements are searched through the name index: the answers stay the same.
    std::string doc = "<?xml version=\"1.0\"?><r>";
    // An item takes at least 38 characters, so 40000 of them make over 1.5 million, well past the
    // 1048576 checked below. Lowering this number can drop the document under that size, and the
    // ASSERT_GT then stops the test.
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        doc += "<item id='" + std::to_string(i) + "'><v>" + std::to_string(i * 2) + "</v><!-- c --></item>";
    }
    // One more item follows tail, so the count of n + 1 is right only if the selection goes on
    // past an element with another name.
    doc += "<tail>t</tail><item id='x'>dup</item></r>";
    ASSERT_GT(doc.size(), 1u << 20);
    std::string file = TempPath("large.xml");
    WriteFile(file, doc);
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString("s", doc));
    ASSERT_TRUE(p.Load("f", file));
    std::remove(file.c_str());
    for (const char* key : {"s", "f"}) {
        EXPECT_EQ(p.PutNumOfElements(key, "r/item"), static_cast<UInt4>(n + 1)) << key;
        EXPECT_EQ(p.PutContent(key, "r/item", "id"), "0") << key;
        // Item 39999 is the last of the numbered ones, so the condition is tested against all the
        // items before it; its v is 39999 * 2 = 79998.
        EXPECT_EQ(p.PutContent(key, "r/item,id=39999/v", ""), "79998") << key;
        EXPECT_EQ(p.PutContent(key, "r/tail", ""), "t") << key;
        EXPECT_EQ(p.PutChildrenElemNames(key, "r/item,id=7"), (std::vector<std::string>{"<xmlattr>", "v", "<xmlcomment>"})) << key;
    }
    EXPECT_EQ(p.OutAllToString("s"), p.OutAllToString("f"));

    // Over eight children: unique names come from the index, repeated ones in document order.
    BoostXmlParser w;
    // p ends up with 14 children: k0 to k11, each name once, and d twice.
    std::string wide = "<p>";
    for (int i = 0; i < 12; ++i) wide += "<k" + std::to_string(i) + ">" + std::to_string(i) + "</k" + std::to_string(i) + ">";
    wide += "<d>first</d><d>second</d></p>";
    ASSERT_TRUE(w.LoadFromString(wide));
    EXPECT_EQ(w.PutContent("p/k11"), "11");
    EXPECT_EQ(w.PutContent("p/d"), "first");
    // Changing d must reach the first of the two, which the attribute list below confirms by
    // holding a single value. The change to k3 checks the same for a name that occurs once.
    ASSERT_TRUE(w.AddElement("p/d", Strings{"a"}, Strings{"1"}));
    ASSERT_TRUE(w.AddElement("p/k3", Strings{"a"}, Strings{"3"}));
    EXPECT_EQ(w.PutAttValList("p/d", "a"), Strings{"1"});
    EXPECT_EQ(w.PutContent("p/k3", "a"), "3");
    EXPECT_FALSE(w.hasPath("p/k12"));
}

TEST(BoostXmlParser, ManyDistinctNamesReadAsWritten) {
    // The reader keeps an empty child per name to copy from, for the first 64
    // names of a document; names beyond them, element or attribute, and a
    // name that is a prefix of another must come out all the same.
    std::string body;
    // Every element brings a name of its own and an attribute name of its own, besides the shared
    // attribute a, so the names run far past 64.
    for (int i = 0; i < 150; ++i) {
        const std::string n = "e" + std::to_string(i);
        body += "<" + n + " a" + std::to_string(i) + "='" + std::to_string(i) + "' a='x'>" + n + "</" + n + ">";
    }
    // e1x begins with e1, and e1 is used both as an attribute and as an element name, so a match
    // by prefix or a mix-up of the two kinds would show in the checks below.
    body += "<e1x e1='p'>q</e1x><e1>again</e1>";
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString("d", "<?xml version=\"1.0\"?><r>" + body + "</r>"));
    EXPECT_EQ(p.PutNumOfElements("d", "r/e149"), 1u);
    EXPECT_EQ(p.PutContent("d", "r/e149", "a149"), "149");
    EXPECT_EQ(p.PutContent("d", "r/e149", "a"), "x");
    // e63 and e64 are the 64th and 65th element names, which checks both sides of a limit counted
    // in elements.
    EXPECT_EQ(p.PutContent("d", "r/e63", ""), "e63");
    EXPECT_EQ(p.PutContent("d", "r/e64", "a64"), "64");
    EXPECT_EQ(p.PutContent("d", "r/e1x", "e1"), "p");
    // Two direct children of r are called e1, the numbered one and the one at the end. Neither e1x
    // nor its attribute e1 may appear in the list.
    EXPECT_EQ(p.PutElemContList("d", "r", "e1"), (Strings{"e1", "again"}));
    std::vector<std::string> names = p.PutChildrenElemNames("d", "r");
    // 150 numbered elements, e1x and the second e1. Since r has no attributes, no <xmlattr> entry
    // shifts the positions, so names[100] is e100.
    ASSERT_EQ(names.size(), 152u);
    EXPECT_EQ(names[100], "e100");
    EXPECT_EQ(names[150], "e1x");
    // What is written reads back to the same text.
    const std::string out = p.OutAllToString("d");
    ASSERT_TRUE(p.LoadFromString("e", out));
    EXPECT_EQ(p.OutAllToString("e"), out);
    EXPECT_NE(out.find("<e149 a149=\"149\" a=\"x\">e149</e149>"), std::string::npos) << out;
}

TEST(BoostXmlParser, TreesKeysAndCurrent) {
    BoostXmlParser p;
    EXPECT_EQ(p.PutCurrentKey(), "");
    ASSERT_TRUE(p.LoadFromString("org", "<a><b>1</b></a>"));
    EXPECT_TRUE(p.CopyTree("org", "copy"));
    EXPECT_EQ(p.PutCurrentKey(), "copy");
    // CopyTree has made the copy current, so this edit without a key goes to the copy. The two
    // checks below show that the trees share no nodes.
    ASSERT_TRUE(p.AddElement("a/b", "2"));
    EXPECT_EQ(p.PutContent("org", "a/b", ""), "1");
    EXPECT_EQ(p.PutContent("copy", "a/b", ""), "2");

    // Copying onto a key in use keeps the stored tree and fails; that key
    // becomes current all the same.
    ASSERT_TRUE(p.ChangeCurrent("org"));
    std::string out = Captured([&] { EXPECT_FALSE(p.CopyTree("org", "copy")); });
    // The first line lacks the BoostXmlParser:: prefix, so these lines are compared through Lines
    // instead of Msg.
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"Map::Add( std::string, T )",
                                                     "Your new key has been registered in this storage. ( copy)",
                                                     "Please choose another key."}));
    EXPECT_EQ(p.PutContent("copy", "a/b", ""), "2");
    EXPECT_EQ(p.PutCurrentKey(), "copy");
    EXPECT_EQ(p.PutSize(), 2u);
    ASSERT_TRUE(p.ChangeCurrent("org"));

    p.SetQuiet();
    out = Captured([&] {
        EXPECT_FALSE(p.CreateNewTree("org"));
        EXPECT_FALSE(p.ChangeCurrent("none"));
        EXPECT_FALSE(p.CopyTree("none", "x"));
    });
    // Three failing calls write one line: CreateNewTree reports a key in use even when quiet,
    // while ChangeCurrent and CopyTree keep silent.
    EXPECT_EQ(out, Msg(" Already this key is used; ( key= org)"));
    EXPECT_EQ(p.PutCurrentKey(), "org");
    EXPECT_TRUE(p.hasKey("copy"));
    EXPECT_FALSE(p.hasKey("x"));
    p.SetQuiet(false);
    out = Captured([&] { EXPECT_FALSE(p.CopyTree("none", "x")); });
    // CopyTree reports a missing source with the message of ChangeCurrent, and the quiet flag
    // governs it.
    EXPECT_EQ(out, Msg("ChangeCurrent failed : cannot find such a key (none)"));

    // Clearing the current tree leaves its key current.
    p.Clear("org");
    EXPECT_EQ(p.PutCurrentKey(), "org");
    out = Captured([&] { EXPECT_EQ(p.PutContent("a/b"), ""); });
    // A current key without a tree gives "no key", not "no current tree"; the latter is for an
    // empty current key.
    EXPECT_EQ(out, Msg("PutContent:: no key = org"));
    // Two clears of a key that is gone write one message between them, because the flag in the
    // second call changes whether the miss is reported.
    out = Captured([&] {
        p.Clear("org");
        p.Clear("org", true);
    });
    EXPECT_EQ(out, Msg(" No such key (org)"));
    // Without a key the whole store is emptied, not just the current tree: copy goes too, although
    // org is the current key.
    p.Clear();
    EXPECT_EQ(p.PutSize(), 0u);
    out = Captured([&] { p.Clear(); });
    EXPECT_EQ(out, "");

    // The empty key is a key like any other, but an empty current key means no current tree.
    ASSERT_TRUE(p.LoadFromString("", "<a>e</a>"));
    EXPECT_EQ(p.PutContent("", "a", ""), "e");
    out = Captured([&] {
        EXPECT_EQ(p.PutContent("a"), "");
        // The empty key is passed explicitly here and still means no current tree to OutToString,
        // whereas PutContent with an explicit empty key has just found the document.
        EXPECT_EQ(p.OutToString("", "", false), "");
    });
    EXPECT_EQ(out, Msg("PutContent:: no current tree") + Msg("OutToString:: no current tree"));
    Captured([&] { EXPECT_EQ(p.OutAllToString("x"), ""); });
    p.Clear("");
    EXPECT_EQ(p.PutSize(), 0u);
}

// Every call in the table runs on a parser without trees, once loud and once quiet, to pin its
// return value and its message. The texts are compared character by character, including the blank
// at the end of the line for AddElement with attributes and no current tree.
TEST(BoostXmlParser, EveryMissingTreeMessage) {
    // A common type lets lambdas around quite different methods stand in one table. Each lambda
    // checks its own return value, so the loop has just the output left to compare.
    typedef std::function<void(BoostXmlParser&)> Call;
    struct Case {
        const char* what;
        Call call;
        std::string line;
        // True if SetQuiet suppresses the message. The AddElement rows are false: their messages
        // appear in quiet mode as well.
        bool gated;
    } cases[] = {
        {"Save key", [](BoostXmlParser& p) { EXPECT_FALSE(p.Save("k", "/tmp/never")); }, "Save : invalid key = k", true},
        {"Save current", [](BoostXmlParser& p) { EXPECT_FALSE(p.Save("/tmp/never")); }, "Save:: no current tree", true},
        {"OutToString key", [](BoostXmlParser& p) { EXPECT_EQ(p.OutToString("k", "a", true), ""); }, "OutToString : invalid key = k", true},
        {"OutToString current", [](BoostXmlParser& p) { EXPECT_EQ(p.OutToString("a", true), ""); }, "OutToString:: no current tree", true},
        {"OutAllToString", [](BoostXmlParser& p) { EXPECT_EQ(p.OutAllToString(), ""); }, "OutToString:: no current tree", true},
        {"AddElement text key", [](BoostXmlParser& p) { EXPECT_FALSE(p.AddElement("k", "a", "1")); }, "AddElement:: no key = k", false},
        {"AddElement attr key", [](BoostXmlParser& p) { EXPECT_FALSE(p.AddElement("k", "a", Strings{"x"}, Strings{"1"})); }, "AddToTree:: no key = k", false},
        {"AddElement text current", [](BoostXmlParser& p) { EXPECT_FALSE(p.AddElement("a", "1")); }, "AddElement:: no current tree", false},
        {"AddElement attr current", [](BoostXmlParser& p) { EXPECT_FALSE(p.AddElement("a", Strings{"x"}, Strings{"1"})); }, "AddElement:: no current tree ", false},
        {"RemoveElement key", [](BoostXmlParser& p) { EXPECT_FALSE(p.RemoveElement("k", "a", "")); }, "AddToTree:: no key = k", true},
        {"RemoveElement current", [](BoostXmlParser& p) { EXPECT_FALSE(p.RemoveElement("a", "")); }, "RemoveElement:: no current tree", true},
        {"PutContent key", [](BoostXmlParser& p) { EXPECT_EQ(p.PutContent("k", "a", ""), ""); }, "PutContent:: no key = k", true},
        {"putTextContent", [](BoostXmlParser& p) { EXPECT_EQ(p.putTextContent("k", "a"), ""); }, "PutContent:: no key = k", true},
        {"PutContent current", [](BoostXmlParser& p) { EXPECT_EQ(p.PutContent("a", "x"), ""); }, "PutContent:: no current tree", true},
        {"PutAttValList key", [](BoostXmlParser& p) { EXPECT_TRUE(p.PutAttValList("k", "a", "x").empty()); }, "PutContent:: no key = k", true},
        {"PutAttValList current", [](BoostXmlParser& p) { EXPECT_TRUE(p.PutAttValList("a", "x").empty()); }, "AddElement:: no current tree", true},
        {"PutNumOfElements key", [](BoostXmlParser& p) { EXPECT_EQ(p.PutNumOfElements("k", "a"), 0u); }, "PutContent:: no key = k", true},
        {"PutNumOfElements current", [](BoostXmlParser& p) { EXPECT_EQ(p.PutNumOfElements("a"), 0u); }, "AddElement:: no current tree", true},
        {"hasPath key", [](BoostXmlParser& p) { EXPECT_FALSE(p.hasPath("k", "a")); }, "PutContent:: no key = k", true},
        {"hasPath current", [](BoostXmlParser& p) { EXPECT_FALSE(p.hasPath("a")); }, "hasPath:: no current tree", true},
        {"PutNode key", [](BoostXmlParser& p) { EXPECT_EQ(p.PutNode("k", "a", ""), nullptr); }, "PutContent:: no key = k", true},
        {"PutNode current", [](BoostXmlParser& p) { EXPECT_EQ(p.PutNode("a", ""), nullptr); }, "PutContent:: no current tree", true},
        {"PutElemContList key", [](BoostXmlParser& p) { EXPECT_TRUE(p.PutElemContList("k", "a", "b").empty()); }, "PutElemContList >>> no key = k", true},
        {"PutElemContList current", [](BoostXmlParser& p) { EXPECT_TRUE(p.PutElemContList("a", "b").empty()); }, "PutElemContList >>> no current tree", true},
        {"PutChildrenElemNames key", [](BoostXmlParser& p) { EXPECT_TRUE(p.PutChildrenElemNames("k", "a").empty()); }, "PutChildrenElemNames >>> no key = k", true},
        {"PutChildrenElemNames current", [](BoostXmlParser& p) { EXPECT_TRUE(p.PutChildrenElemNames("a").empty()); }, "PutChildElemNames >>> no current tree", true},
    };
    for (const Case& c : cases) {
        BoostXmlParser loud, quiet;
        quiet.SetQuiet();
        EXPECT_EQ(Captured([&] { c.call(loud); }), Msg(c.line)) << c.what;
        EXPECT_EQ(Captured([&] { c.call(quiet); }), c.gated ? "" : Msg(c.line)) << c.what;
    }
}

// The debug and quiet switches act on each other, so the order of the calls below matters.
TEST(BoostXmlParser, QuietAndDebugSwitches) {
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString("<a x='1'><c>1</c><c>2</c></a>"));
    auto miss = [&p] { p.PutContent("a/zz"); };
    const std::string missLine = Msg("PutContent::False to search path=a.zz");
    // Turning debug mode off also silences failed searches. SetQuiet(false) afterwards brings the
    // message back without debug mode being turned on again.
    p.SetDebugMode(false);
    EXPECT_EQ(Captured(miss), "");
    p.SetQuiet(false);
    EXPECT_EQ(Captured(miss), missLine);
    p.SetDebugMode(true);
    EXPECT_EQ(Captured(miss), missLine);
    std::string out = Captured([&] {
        EXPECT_EQ(p.PutChildrenElemNames("a"), (std::vector<std::string>{"<xmlattr>", "c", "c"}));
        EXPECT_EQ(p.PutElemContList("a", "c"), (std::vector<std::string>{"1", "2"}));
        EXPECT_TRUE(p.PutElemContList("a/zz", "c").empty());
    });
    // In debug mode the list methods also print their result, with a comma after each name and a
    // line break at the end. The third call finds no parent, so it prints an empty list as a bare
    // line break and no message about the miss.
    EXPECT_EQ(out, "<xmlattr>,c,c,\n1,2,\n\n");
    // The bracket message ignores the quiet flag.
    p.SetQuiet();
    EXPECT_EQ(Captured([&] { p.hasPath("a[@x='1'"); }), Msg("Invalid XPath format, not bracket:a[@x='1'"));
}

TEST(BoostXmlParser, WritingTextAndFiles) {
    BoostXmlParser p;
    ASSERT_TRUE(p.LoadFromString("t", "<a><b x='1'><c>1</c></b><!--n--><d/></a>"));
    // The path selects the node whose content is written: b itself and its attribute x are left
    // out. Indented output ends with a line break, the compact form on the next line does not.
    EXPECT_EQ(p.OutToString("t", "a/b", true), kDecl + "<c>1</c>\n");
    EXPECT_EQ(p.OutToString("a/b", false), kDecl + "<c>1</c>");
    EXPECT_EQ(p.OutAllToString(), kDecl + "<a><b x=\"1\"><c>1</c></b><!--n--><d/></a>");
    EXPECT_EQ(p.OutAllToString("t", true),
              kDecl + "<a>\n    <b x=\"1\">\n        <c>1</c>\n    </b>\n    <!--n-->\n    <d/>\n</a>\n");
    EXPECT_EQ(p.OutToString(false), p.OutAllToString());
    // An attribute can be addressed through the <xmlattr> child, and its value is then written as
    // plain text after the declaration.
    EXPECT_EQ(p.OutToString("t", "a/b/<xmlattr>/x", false), kDecl + "1");
    EXPECT_EQ(Captured([&] { EXPECT_EQ(p.OutToString("t", "a/zz", false), ""); }),
              Msg("OutToString : path not found : a.zz"));

    // A saved file reads back to the same document.
    std::string file = TempPath("saved.xml");
    // The condition id=1 makes the new element e with that attribute. The text holds a character
    // outside ASCII and characters that need escaping, so the comparison after reloading covers
    // encoding and escaping.
    ASSERT_TRUE(p.AddElement("a/e,id=1", "é & <x>"));
    ASSERT_TRUE(p.Save(file));
    BoostXmlParser q;
    ASSERT_TRUE(q.Load("back", file));
    EXPECT_EQ(q.OutAllToString(), p.OutAllToString());
    EXPECT_EQ(q.PutContent("a/e,id=1"), "é & <x>");
    std::remove(file.c_str());

    // The writer's error reaches the caller and leaves the store as it was.
    EXPECT_THROW(p.Save("t", "/nonexistent-dir/x.xml"), boost::property_tree::xml_parser_error);
    EXPECT_EQ(p.PutSize(), 1u);
}

TEST(BoostXmlParser, AddElementTextAndAttributes) {
    BoostXmlParser p;
    ASSERT_TRUE(p.CreateNewTree("t"));
    ASSERT_TRUE(p.AddElement("a/b", "1"));
    // The path exists by now, so the text is replaced and no second b is made.
    ASSERT_TRUE(p.AddElement("a/b", "2"));
    EXPECT_EQ(p.PutNumOfElements("a/b"), 1u);
    EXPECT_EQ(p.PutContent("a/b"), "2");
    ASSERT_TRUE(p.AddElement("list/item,i=0", "x"));
    // No item has i=1 yet, so a second item is created beside the first. The condition decides
    // whether a path counts as existing.
    ASSERT_TRUE(p.AddElement("list/item,i=1", "y"));
    EXPECT_EQ(p.PutAttValList("list/item", "i"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(p.PutElemContList("list", "item"), (std::vector<std::string>{"x", "y"}));

    // Attributes are set in place or appended; the text stays.
    ASSERT_TRUE(p.AddElement("list/item,i=0", Strings{"u", "i"}, Strings{"7", "5"}));
    EXPECT_EQ(p.OutToString("list", false), kDecl + "<item i=\"5\" u=\"7\">x</item><item i=\"1\">y</item>");
    // Surplus values are ignored: k takes "1" and the second value is dropped. The opposite case,
    // fewer values than names, is refused below.
    ASSERT_TRUE(p.AddElement("t", "a/b", Strings{"k"}, Strings{"1", "ignored"}));
    EXPECT_EQ(p.PutContent("a/b", "k"), "1");

    // More attribute names than values is refused before anything is made.
    std::string out = Captured([&] { EXPECT_FALSE(p.AddElement("t", "new/e", Strings{"k", "m"}, Strings{"1"})); });
    EXPECT_EQ(out, Msg("AddElement:: fewer values than attributes at path=new.e"));
    EXPECT_FALSE(p.hasPath("new"));
    // A condition without a value cannot be created or found, so the call fails even though a/b
    // exists.
    out = Captured([&] { EXPECT_FALSE(p.AddElement("t", "a/b,flag", Strings{"k"}, Strings{"1"})); });
    EXPECT_EQ(out, Msg("AddElement::False to search path=a.b,flag"));
}

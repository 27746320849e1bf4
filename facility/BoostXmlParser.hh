// The XML document store of the suite: any number of documents held in memory
// as property trees under text keys, one of them current, queried and edited
// through a small path language ("a/b[@id='3']/c" or "a.b,id=3.c", with
// attribute conditions key=value and child-text conditions key:value).
//
// Ownership: the store owns every tree and is never copied. Node pointers
// handed out by PutNode and PutFoundChildNodes point into a stored tree and
// stay valid until that element is removed or its tree is cleared or replaced.
//
// Every operation reports failure by its result and a line on standard output
// prefixed "BoostXmlParser::"; the one exception that reaches the caller is
// the writer's error when Save cannot write its file.
#ifndef YXA_BOOSTXMLPARSER_HH
#define YXA_BOOSTXMLPARSER_HH

#include "core/CppToPython.hh"
#include "core/KoltaTypes.hh"
#include "core/Map.hh"
#include "core/StringTools.hh"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>
#include <utility>
#include <vector>

class BoostXmlParser {
public:
    BoostXmlParser();
    BoostXmlParser(std::string xmlfile);
    BoostXmlParser(std::string key, std::string xmlfile);
    ~BoostXmlParser();
    BoostXmlParser(const BoostXmlParser&) = delete;
    BoostXmlParser& operator=(const BoostXmlParser&) = delete;

    // A text beginning with "<?xml" is parsed as XML, anything else is a file name.
    bool Load(std::string arg);
    bool Load(std::string key, std::string arg);
    bool LoadFromString(std::string xmlstring);
    bool LoadFromString(std::string key, std::string xmlstring);
    bool isLoadXmlString();

    bool CreateNewTree(std::string key = "");
    bool CopyTree(std::string org_key, std::string new_key);
    bool ChangeCurrent(std::string key);
    std::string PutCurrentKey();
    std::vector<std::string> PutKeys();
    UInt4 PutSize();
    bool hasKey(std::string key);
    void Clear(std::string key = "", bool isForced = false);

    // Throws the XML writer's error when the file cannot be written.
    bool Save(std::string path);
    bool Save(std::string key, std::string path);
    std::string OutToString(std::string key, std::string path, bool withIndent);
    std::string OutToString(std::string path, bool withIndent);
    std::string OutToString(bool withIndent);
    std::string OutAllToString(bool withIndent = false);
    std::string OutAllToString(std::string key, bool withIndent = false);

    bool AddElement(std::string key, std::string path, std::string cont);
    bool AddElement(std::string path, std::string cont);
    bool AddElement(std::string key, std::string path, std::vector<std::string> attr_v,
                    std::vector<std::string> val_v);
    bool AddElement(std::string path, std::vector<std::string> attr_v, std::vector<std::string> val_v);
    // Script forms: attr_v and val_v are lists of strings.
    bool AddElement(std::string key, std::string path, PyObject* attr_v, PyObject* val_v);
    bool AddElement(std::string path, PyObject* attr_v, PyObject* val_v);
    bool RemoveElement(std::string key, std::string path, std::string attr);
    bool RemoveElement(std::string path, std::string attr);

    std::string PutContent(std::string key, std::string path, std::string attr);
    std::string PutContent(std::string path, std::string attr);
    std::string PutContent(std::string path);
    std::string PutContent(boost::property_tree::ptree* curNode, std::string path, std::string attr);
    std::string putTextContent(std::string key, std::string path, std::string attr = "");

    std::vector<std::string> PutAttValList(std::string key, std::string path, std::string attr);
    std::vector<std::string> PutAttValList(std::string path, std::string attr);
    std::vector<std::string> PutAttValList(boost::property_tree::ptree* curNode, std::string path,
                                           std::string attr);
    std::vector<std::string> PutElemContList(std::string key, std::string path, std::string elename);
    std::vector<std::string> PutElemContList(std::string path, std::string elename);
    std::vector<std::string> PutElemContList(boost::property_tree::ptree* curNode, std::string path,
                                             std::string elename);
    std::vector<std::string> PutChildrenElemNames(std::string key, std::string path);
    std::vector<std::string> PutChildrenElemNames(std::string path);
    std::vector<std::string> PutChildrenElemNames(boost::property_tree::ptree* curNode, std::string path);
    UInt4 PutNumOfElements(std::string key, std::string path);
    UInt4 PutNumOfElements(std::string path);
    UInt4 PutNumOfElements(boost::property_tree::ptree* curNode, std::string path);
    bool hasPath(std::string key, std::string path);
    bool hasPath(std::string path);
    bool hasPath(boost::property_tree::ptree* curNode, std::string path);

    boost::property_tree::ptree* PutNode(std::string path, std::string attr);
    boost::property_tree::ptree* PutNode(std::string key, std::string path, std::string attr);
    boost::property_tree::ptree* PutNode(boost::property_tree::ptree* curNode, std::string path,
                                         std::string attr);
    std::vector<boost::property_tree::ptree*> PutFoundChildNodes(boost::property_tree::ptree* curNode,
                                                                 std::string path);

    void SetQuiet(bool isquiet = true);
    void SetDebugMode(bool isDebugMode = true);

private:
    void Initialize();
    std::string _MakeNewKey();
    std::string _trimPath(std::string path);
    boost::property_tree::ptree* _getNode(boost::property_tree::ptree& node, std::string path, bool& found,
                                          bool create);
    bool _eraseNode(boost::property_tree::ptree& node, std::string path, std::string attr);

    boost::property_tree::ptree* _tree(const std::string& key);
    void _store(const std::string& key, boost::property_tree::ptree* tree);
    void _say(bool gated, const std::string& text);
    void _echo(const std::vector<std::string>& list);
    bool _listsToStrings(PyObject* attr_v, PyObject* val_v, std::vector<std::string>& attrs,
                         std::vector<std::string>& vals);
    bool _lastSegmentParent(boost::property_tree::ptree& node, const std::string& path,
                            boost::property_tree::ptree*& parent, std::string& parentPath, std::string& last);
    std::vector<boost::property_tree::ptree*> _selectByLastSegment(boost::property_tree::ptree& node,
                                                                  const std::string& path, bool& parentFound,
                                                                  std::string& parentPath);

    std::string _MessageTop;
    std::string _currentKey;
    StringTools* _st;
    // Keys in the order of their addition, each with the tree it owns.
    Map<boost::property_tree::ptree*>* _trees;
    bool _isQuiet;
    bool _isLoadXmlString;
    bool _isDebugMode;
};

#endif

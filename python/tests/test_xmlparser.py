import gc

import pytest

import KoltaCore as C
import KoltaYXA as K

DOC = """<?xml version="1.0" encoding="utf-8"?>
<inst>
  <det id="0" type="psd"><pos axis="x">1.5</pos><pos axis="y">-2</pos></det>
  <det id="1" type="mon"><pos axis="x">3</pos></det>
  <det id="2" type="psd"><pos axis="y">4</pos></det>
</inst>
"""


@pytest.fixture
def store():
    p = K.BoostXmlParser()
    assert p.Load("d", DOC)
    return p


def test_queries_return_python_lists(store):
    assert store.PutKeys() == ["d"]
    assert store.PutAttValList("inst/det", "type") == ["psd", "mon", "psd"]
    assert store.PutElemContList("inst/det", "pos") == ["1.5", "-2", "3", "4"]
    assert store.PutChildrenElemNames("d", "inst/det[@id='0']") == ["<xmlattr>", "pos", "pos"]
    assert store.PutNumOfElements("inst/det[@type='psd']") == 2
    assert store.PutContent("d", "inst/det,id=1/pos,axis=x", "") == "3"
    assert store.PutContent("inst/det,type=psd/pos,axis=y") == "-2"
    assert store.putTextContent("d", "inst/det,id=2", "type") == "psd"
    assert store.hasPath("d", "inst/det,id=2") and not store.hasPath("inst/det,id=7")


def test_node_forms_walk_every_element(store):
    root = store.PutNode("", "")
    dets = store.PutFoundChildNodes(root, "inst/det")
    assert isinstance(dets, list) and len(dets) == 3
    xs = [store.PutContent(d, "pos,axis=x", "") if store.hasPath(d, "pos,axis=x") else None for d in dets]
    assert xs == ["1.5", "3", None]
    assert [store.PutAttValList(d, "pos", "axis") for d in dets] == [["x", "y"], ["x"], ["y"]]
    assert store.PutNumOfElements(dets[0], "pos,axis=y") == 1
    assert store.PutChildrenElemNames(dets[2], "") == ["<xmlattr>", "pos"]
    assert store.PutFoundChildNodes(root, "inst/nothing") == []
    # The same node reached two ways is the same C++ object.
    assert int(store.PutNode(dets[1], "pos", "").this) == int(store.PutNode("d", "inst/det,id=1/pos", "").this)


def test_nodes_keep_their_store_alive():
    p = K.BoostXmlParser()
    assert p.LoadFromString(DOC)
    node = p.PutNode("inst/det,id=1", "")
    dets = p.PutFoundChildNodes(node, "pos")
    del p
    gc.collect()
    assert node._store.PutContent(node, "", "type") == "mon"
    assert dets[0]._store.PutContent(dets[0], "", "axis") == "x"
    with pytest.raises(Exception):
        K.ptree()


def test_list_and_vector_forms_of_add_element(store, capfd):
    assert store.AddElement("d", "inst/det,id=1", ["type", "bank"], ["psd", "3"])
    assert store.AddElement("inst/det,id=2", C.StringVector(["bank"]), C.StringVector(["4"]))
    assert store.AddElement("inst/det,id=0", ("bank",), ("5",))
    assert store.PutAttValList("inst/det", "bank") == ["5", "3", "4"]
    assert store.PutNumOfElements("inst/det,type=psd") == 3
    assert capfd.readouterr().out == ""
    # A list with anything but strings sets nothing and says so.
    assert not store.AddElement("inst/det,id=0", ["bank", 7], ["6", "8"])
    assert not store.AddElement("d", "inst/det,id=9", ["bank"], [6])
    assert store.PutAttValList("inst/det", "bank") == ["5", "3", "4"]
    assert not store.hasPath("inst/det,id=9")
    assert capfd.readouterr().out.splitlines() == [
        "BoostXmlParser::AddElement:: attribute names and values must be lists of strings"] * 2
    with pytest.raises(TypeError):
        store.AddElement("inst/det,id=9", ["bank"], 6)


def test_edit_save_and_reload(store, tmp_path):
    assert store.AddElement("d", "inst/det,id=3,type:tube/pos,axis=z", "7")
    assert store.RemoveElement("d", "inst/det,type=mon", "")
    assert store.RemoveElement("inst/det", "type")
    f = str(tmp_path / "inst.xml")
    assert store.Save("d", f)
    back = K.BoostXmlParser("again", f)
    assert back.PutCurrentKey() == "again"
    assert back.PutAttValList("inst/det", "id") == ["0", "2", "3"]
    assert back.PutContent("inst/det,type:tube/pos,axis=z") == "7"
    assert back.OutAllToString() == store.OutAllToString("d")
    assert back.OutToString("inst/det,id=3", False) == \
        '<?xml version="1.0" encoding="utf-8"?>\n<type>tube</type><pos axis="z">7</pos>'


def test_save_error_is_an_oserror(store, tmp_path, capfd):
    with pytest.raises(OSError, match="cannot open file"):
        store.Save(str(tmp_path / "no-such-dir" / "x.xml"))
    assert store.PutSize() == 1
    assert not store.Save("nokey", str(tmp_path / "x.xml"))
    assert capfd.readouterr().out == "BoostXmlParser::Save : invalid key = nokey\n"


def test_keys_current_and_messages(capfd):
    p = K.BoostXmlParser()
    assert p.CreateNewTree() and p.PutCurrentKey() == "BOOSTXMLPARSERKEY0"
    assert p.CreateNewTree("b") and p.CopyTree("b", "c")
    assert not p.CopyTree("b", "c") and p.PutCurrentKey() == "c"
    assert p.ChangeCurrent("b") and p.PutCurrentKey() == "b"
    p.Clear("c")
    assert p.PutKeys() == ["BOOSTXMLPARSERKEY0", "b"] and p.hasKey("b") and not p.hasKey("c")
    capfd.readouterr()
    assert p.PutContent(None, "x", "") == ""
    assert p.PutNode(None, "x", "") is None
    p.SetQuiet()
    assert p.PutContent("k", "x", "") == ""
    assert not p.CreateNewTree("b")
    p.SetDebugMode()
    assert p.PutChildrenElemNames("") == []
    assert capfd.readouterr().out.splitlines() == [
        "BoostXmlParser::PutContent::False to search path=x",
        "BoostXmlParser::PutContent::False to search path=x",
        "BoostXmlParser:: Already this key is used; ( key= b)",
        "",
    ]
    p.Clear()
    assert p.PutSize() == 0 and not p.isLoadXmlString()

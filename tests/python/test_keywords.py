"""The keyword reference against devpath keywords --json, its examples through the module, and misses."""

import fwtools
import pytest

END = bytes.fromhex("7FFF0400")


def shape(keyword):
    return {"keyword": keyword.keyword, "summary": keyword.summary, "type": keyword.type,
            "type_name": keyword.type_name, "sub_type": keyword.sub_type,
            "parameters": [{"name": name, "meaning": meaning} for name, meaning in keyword.parameters],
            "example": keyword.example, "example_hex": keyword.example_data.hex().upper(),
            "prints_as": keyword.prints_as}


def program_shape(keyword):
    return {key: value for key, value in keyword.items() if key != "form"}


def test_keywords_match_the_program_and_their_examples_convert(devpath):
    expected, status = devpath("keywords")
    assert status == 0
    keywords = fwtools.keywords()
    assert [shape(k) for k in keywords] == [program_shape(k) for k in expected["keywords"]]
    for each in keywords:
        assert fwtools.to_binary(each.example) == each.example_data + END, each.keyword
        assert fwtools.to_text(each.example_data + END) == (each.prints_as or each.example), each.keyword


def test_one_keyword_matches_the_program(devpath):
    expected, _ = devpath("keywords", "Pci")
    assert [shape(fwtools.keyword("Pci"))] == [program_shape(k) for k in expected["keywords"]]


# Names that are no keyword, and the suggestion each message carries ("" for none).
MISSES = [("pci", '(did you mean "Pci"?)'), ("Pcii", '(did you mean "Pci"?)'), ("Zzzzzzzz", ""), ("", ""),
          ("Pci\ud800", '(did you mean "Pci"?)')]


@pytest.mark.parametrize("name,suggestion", MISSES)
def test_an_unknown_keyword_raises_with_the_nearest(name, suggestion):
    with pytest.raises(fwtools.Error) as raised:
        fwtools.keyword(name)
    assert raised.value.position is None
    assert str(raised.value).startswith("unknown keyword ")
    assert suggestion in str(raised.value) and ("did you mean" in str(raised.value)) == bool(suggestion)

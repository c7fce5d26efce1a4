"""The document optimizer: option records, presets and requests, passes and output forms."""

import json

import pytest

import _tarnel


def test_builtin_plugins_json_lists_the_registry():
    text = _tarnel.builtin_plugins_json()
    names = json.loads(text)
    assert text == json.dumps(names, separators=(",", ":"))
    assert len(names) == len(set(names)) == 57
    assert names[0] == "removeDoctype" and names[33] == "removeDesc"
    assert names[34] == "addAttributesToSVGElement" and names[-1] == "reusePaths"
    assert "preset-default" not in names
    assert _tarnel.builtin_plugins_json.__text_signature__ == "()"
    with pytest.raises(TypeError):
        _tarnel.builtin_plugins_json(1)

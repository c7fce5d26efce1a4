import math

import pytest

import tarnel

MATRIX_FUNCTIONS = {
    "translate_2d": "(tx, ty)",
    "scale_2d": "(sx, sy)",
    "rotate_2d": "(angle, cx=0.0, cy=0.0, degrees=False)",
    "multiply_matrices": "(left, right)",
    "transform_2d": "(matrix, x, y)",
    "matrix_to_3x3": "(matrix)",
    "identity": "(size)",
}

MATRIX_COUNT_MESSAGE = "matrix must contain 6 SVG affine values or 9 row-major 3x3 values"


def rotation(theta, cx, cy):
    c, s = math.cos(theta), math.sin(theta)
    return [c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c]


class FloatLike:
    def __float__(self):
        return 2.5


class IndexLike:
    def __index__(self):
        return 3


@pytest.mark.parametrize("call,expected", [
    (lambda: tarnel.translate_2d(3, 4), [1.0, 0.0, 0.0, 1.0, 3.0, 4.0]),
    (lambda: tarnel.translate_2d(3.5, None), [1.0, 0.0, 0.0, 1.0, 3.5, 0.0]),
    (lambda: tarnel.scale_2d(2, 3), [2.0, 0.0, 0.0, 3.0, 0.0, 0.0]),
    (lambda: tarnel.scale_2d(2, None), [2.0, 0.0, 0.0, 2.0, 0.0, 0.0]),
    (lambda: tarnel.scale_2d(FloatLike(), IndexLike()), [2.5, 0.0, 0.0, 3.0, 0.0, 0.0]),
    (lambda: tarnel.rotate_2d(0), [1.0, 0.0, -0.0, 1.0, 0.0, 0.0]),
    (lambda: tarnel.rotate_2d(30, 4, -2, True), rotation(30 * 0.017453292519943295, 4, -2)),
    (lambda: tarnel.rotate_2d(1.25, cx=3.5),
     rotation(1.25 * 57.29577951308232 * 0.017453292519943295, 3.5, 0)),
    (lambda: tarnel.multiply_matrices([1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12]),
     [31.0, 46.0, 39.0, 58.0, 52.0, 76.0]),
    (lambda: tarnel.multiply_matrices(tarnel.translate_2d(10, 20), tarnel.scale_2d(2, None)),
     [2.0, 0.0, 0.0, 2.0, 10.0, 20.0]),
    (lambda: tarnel.multiply_matrices((1, 0, 5, 0, 1, 6, 0, 0, 1), range(1, 7)),
     [1.0, 2.0, 3.0, 4.0, 10.0, 12.0]),
    (lambda: tarnel.transform_2d([1, 0, 0, 1, 5, 6], 1, 2), (6.0, 8.0)),
    (lambda: tarnel.transform_2d([1, 0, 5, 0, 1, 6, 9, 9, 9], 1, 2), (6.0, 8.0)),
    (lambda: tarnel.transform_2d([2, 1, 3, 4, 5, 6], 10, 100), (325.0, 416.0)),
    (lambda: tarnel.matrix_to_3x3([1, 2, 3, 4, 5, 6]),
     [[1.0, 3.0, 5.0], [2.0, 4.0, 6.0], [0.0, 0.0, 1.0]]),
    (lambda: tarnel.matrix_to_3x3([1, 2, 3, 4, 5, 6, 7, 8, 9]),
     [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [0.0, 0.0, 1.0]]),
    (lambda: tarnel.identity(1), [[1.0]]),
    (lambda: tarnel.identity(3), [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]),
    (lambda: tarnel.translate_2d(math.inf, math.nan)[4:5], [math.inf]),
])
def test_results(call, expected):
    result = call()
    assert result == expected
    assert type(result) is type(expected)
    flat = [v for row in result for v in row] if isinstance(result[0], list) else list(result)
    assert all(type(v) is float for v in flat)


def test_rotation_by_degrees_and_radians():
    for matrix in (tarnel.rotate_2d(90, degrees=True), tarnel.rotate_2d(math.pi / 2)):
        a, b, c, d, e, f = matrix
        assert a == pytest.approx(0, abs=1e-15) and d == pytest.approx(0, abs=1e-15)
        assert b == 1.0 and c == -1.0 and e == 0.0 and f == 0.0
    x, y = tarnel.transform_2d(tarnel.rotate_2d(90, 10, 10, True), 10, 0)
    assert (x, y) == (pytest.approx(20), pytest.approx(10))


def test_identity_rows_are_independent():
    rows = tarnel.identity(2)
    rows[0][1] = 5.0
    assert rows == [[1.0, 5.0], [0.0, 1.0]]


@pytest.mark.parametrize("call,error,message", [
    (lambda: tarnel.identity(0), ValueError, "identity size must be positive"),
    (lambda: tarnel.multiply_matrices([1] * 5, [1] * 6), ValueError, MATRIX_COUNT_MESSAGE),
    (lambda: tarnel.multiply_matrices([1] * 6, [1] * 5), ValueError, MATRIX_COUNT_MESSAGE),
    (lambda: tarnel.transform_2d([], 0, 0), ValueError, MATRIX_COUNT_MESSAGE),
    (lambda: tarnel.matrix_to_3x3([0] * 10), ValueError, MATRIX_COUNT_MESSAGE),
    # Too large to build: refused up front instead of exhausting memory.
    (lambda: tarnel.identity(10**6), MemoryError, "identity size too large"),
    (lambda: tarnel.identity(2**40), MemoryError, "identity size too large"),
    # A sequence is refused by its length before any item is read.
    (lambda: tarnel.matrix_to_3x3(range(10**12)), ValueError,
     "sequence is too long: more than 1048576 items"),
])
def test_value_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert str(info.value) == message
    assert type(info.value) is error


def test_conversion_errors_come_before_any_work():
    # A matrix of the wrong length is only found after every argument converted.
    with pytest.raises(TypeError) as info:
        tarnel.multiply_matrices([1] * 5, "abcdef")
    assert info.value.__notes__ == ["while processing 'right'"]


# Argument conventions, checked through the first functions registered.

@pytest.mark.parametrize("call,error,parameter", [
    (lambda: tarnel.translate_2d("1", 2), TypeError, "tx"),
    (lambda: tarnel.translate_2d(None, 2), TypeError, "tx"),
    (lambda: tarnel.translate_2d(1, "2"), TypeError, "ty"),
    (lambda: tarnel.translate_2d(1, [2]), TypeError, "ty"),
    (lambda: tarnel.translate_2d(10**400, 0), OverflowError, "tx"),
    (lambda: tarnel.scale_2d(1j, None), TypeError, "sx"),
    (lambda: tarnel.rotate_2d(1, None), TypeError, "cx"),
    (lambda: tarnel.rotate_2d(1, degrees=1), TypeError, "degrees"),
    (lambda: tarnel.rotate_2d(1, degrees=0), TypeError, "degrees"),
    (lambda: tarnel.rotate_2d(1, degrees=None), TypeError, "degrees"),
    (lambda: tarnel.rotate_2d(1, degrees="yes"), TypeError, "degrees"),
    (lambda: tarnel.matrix_to_3x3("123456"), TypeError, "matrix"),
    (lambda: tarnel.matrix_to_3x3(None), TypeError, "matrix"),
    (lambda: tarnel.matrix_to_3x3(5), TypeError, "matrix"),
    (lambda: tarnel.matrix_to_3x3({1, 2, 3, 4, 5, 6}), TypeError, "matrix"),
    (lambda: tarnel.matrix_to_3x3({"a": 1}), TypeError, "matrix"),
    (lambda: tarnel.matrix_to_3x3([1, 2, "3", 4, 5, 6]), TypeError, "matrix"),
    (lambda: tarnel.matrix_to_3x3([1, 2, None, 4, 5, 6]), TypeError, "matrix"),
    (lambda: tarnel.transform_2d([1, 0, 0, 1, 0, 0], 1, None), TypeError, "y"),
    (lambda: tarnel.multiply_matrices("abcdef", [1] * 6), TypeError, "left"),
    (lambda: tarnel.identity(2.0), TypeError, "size"),
    (lambda: tarnel.identity("2"), TypeError, "size"),
    (lambda: tarnel.identity(None), TypeError, "size"),
    (lambda: tarnel.identity(-1), ValueError, "size"),  # "size must not be negative"
    (lambda: tarnel.identity(2**64), OverflowError, "size"),
])
def test_conversion_errors_name_the_parameter(call, error, parameter):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    assert info.value.__notes__ == [f"while processing '{parameter}'"]


@pytest.mark.parametrize("call,message", [
    (lambda: tarnel.translate_2d(1), "translate_2d() missing 1 required positional argument: 'ty'"),
    (lambda: tarnel.translate_2d(ty=1),
     "translate_2d() missing 1 required positional argument: 'tx'"),
    (lambda: tarnel.translate_2d(),
     "translate_2d() missing 2 required positional arguments: 'tx' and 'ty'"),
    (lambda: tarnel.transform_2d(),
     "transform_2d() missing 3 required positional arguments: 'matrix', 'x', and 'y'"),
    (lambda: tarnel.translate_2d(1, 2, 3),
     "translate_2d() takes 2 positional arguments but 3 were given"),
    (lambda: tarnel.rotate_2d(1, 2, 3, True, 5),
     "rotate_2d() takes from 1 to 4 positional arguments but 5 were given"),
    (lambda: tarnel.identity(1, 2), "identity() takes 1 positional argument but 2 were given"),
    (lambda: tarnel.translate_2d(1, 2, x=3),
     "translate_2d() got an unexpected keyword argument 'x'"),
    (lambda: tarnel.translate_2d(1, ty=2, tx=3),
     "translate_2d() got multiple values for argument 'tx'"),
    (lambda: tarnel.rotate_2d(angle=1, radians=True),
     "rotate_2d() got an unexpected keyword argument 'radians'"),
])
def test_call_shape_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_required_parameter_accepting_none_must_still_be_passed():
    assert tarnel.scale_2d(4, None) == [4.0, 0.0, 0.0, 4.0, 0.0, 0.0]
    with pytest.raises(TypeError):
        tarnel.scale_2d(4)


def test_positional_and_keyword_forms_agree():
    positional = tarnel.rotate_2d(30, 1, 2, True)
    assert tarnel.rotate_2d(degrees=True, cy=2, cx=1, angle=30) == positional
    assert tarnel.rotate_2d(30, 1, degrees=True, cy=2) == positional
    assert tarnel.transform_2d(y=2, x=1, matrix=[1, 0, 0, 1, 5, 6]) == (6.0, 8.0)
    assert tarnel.identity(size=2) == tarnel.identity(2)
    assert tarnel.multiply_matrices(right=[2, 0, 0, 2, 0, 0], left=[1, 0, 0, 1, 5, 6]) == \
        [2.0, 0.0, 0.0, 2.0, 5.0, 6.0]


def test_ints_floats_and_bools_as_numbers():
    assert tarnel.translate_2d(1, 2) == tarnel.translate_2d(1.0, 2.0)
    assert tarnel.translate_2d(True, False) == [1.0, 0.0, 0.0, 1.0, 1.0, 0.0]
    assert tarnel.transform_2d((1, 0.0, 0, 1, 2**53 + 1, 0), 0, 0) == (float(2**53), 0.0)


def test_numpy_values():
    np = pytest.importorskip("numpy")
    matrix = np.array([1.0, 0.0, 0.0, 1.0, 5.0, 6.0])
    assert tarnel.transform_2d(matrix, np.float32(1), np.int64(2)) == (6.0, 8.0)
    assert tarnel.matrix_to_3x3(np.arange(9)) == [[0.0, 1.0, 2.0], [3.0, 4.0, 5.0],
                                                  [0.0, 0.0, 1.0]]
    assert tarnel.rotate_2d(90, degrees=np.bool_(True)) == tarnel.rotate_2d(90, degrees=True)
    assert tarnel.identity(np.int64(1)) == [[1.0]]
    with pytest.raises(TypeError):
        tarnel.transform_2d(np.eye(3), 0, 0)


@pytest.mark.parametrize("name,signature", MATRIX_FUNCTIONS.items())
def test_signatures_and_docs(name, signature):
    function = getattr(tarnel, name)
    assert function.__name__ == name
    assert function.__text_signature__ == signature

"""Repeat structure: expansion orders and validation texts."""

import pytest


def test_orders(work):
    from navigation_geometry import expand_navigation
    endings = [{"start": 3, "end": 4, "number": 1, "repeat_index": 0},
               {"start": 5, "end": 6, "number": 2, "repeat_index": 0}]
    done = expand_navigation(6, [{"start": 1, "end": 4, "times": 2}], endings)
    assert done == {"order": [1, 2, 3, 4, 1, 2, 5, 6], "complete": True, "review": []}
    nested = expand_navigation(4, [{"start": 1, "end": 4, "times": 2}, {"start": 2, "end": 3, "times": 2}], [])
    assert nested["order"] == [1, 2, 3, 2, 3, 4, 1, 2, 3, 2, 3, 4]
    limited = expand_navigation(4, [{"start": 1, "end": 4, "times": 8}], [], max_steps=5)
    assert limited == {"order": [1, 2, 3, 4, 1], "complete": False,
                       "review": ["Límite de pasos de navegación alcanzado; reproducción parcial."]}


@pytest.mark.parametrize("count, repeats, endings, review", [
    (-1, [], [], ["Número de compases o límite de pasos inválido."]),
    (True, [], [], ["Número de compases o límite de pasos inválido."]),
    (4, {}, [], ["Se requieren listas de repeticiones y casillas."]),
    (4, [{"start": 1, "end": 5, "times": 2}], [{"start": 9}], ["Rango o número de pasadas de repetición inválido."]),
    (4, [{"start": 1, "end": 2, "times": True}], [], ["Rango o número de pasadas de repetición inválido."]),
    (4, [{"start": 1, "end": 3, "times": 2}, {"start": 2, "end": 4, "times": 2}],
     [{"start": 1, "end": 1, "number": 3, "repeat_index": 0}],
     ["Repeticiones duplicadas o cruzadas; la anidación es ambigua.", "Rango, número o propietario de casilla inválido."]),
    (6, [{"start": 1, "end": 4, "times": 2}], [{"start": 3, "end": 4, "number": 1, "repeat_index": 0}],
     ["Se requieren casillas 1 y 2 consecutivas asociadas a una repetición de dos pasadas."]),
])
def test_validation(work, count, repeats, endings, review):
    from navigation_geometry import expand_navigation
    assert expand_navigation(count, repeats, endings) == {"order": [], "complete": False, "review": review}


def test_mismatched_inputs_raise(work):
    import numpy as np
    from navigation_geometry import detect_navigation
    with pytest.raises(ValueError, match="Expected a 2-D ink image and matching staff/result lists."):
        detect_navigation(np.zeros((4, 4), np.uint8), [object()], [])

# Shipped as fixture_pkg/zeta.py.
LAST = "zeta"

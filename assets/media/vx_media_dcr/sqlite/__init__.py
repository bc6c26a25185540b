"""The operations of lookalike rooms over SQLite working databases."""

"""Triggers the audience user list it mounts. This computation is meant only
as a trigger: its output serves only for testing, and it copies nothing of the
list, which its runners may not read."""

if __name__ == "__main__":
    pass

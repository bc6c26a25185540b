"""What every computation shares, whichever engine runs it."""

"""The advertiser's activated audiences configuration, as published."""

from script_root import ROOT  #@ include scripting/frame/script_root.py
from activated_audiences_view import write_view  #@ include lookalike_media/activated_audiences_view.py


if __name__ == "__main__":
    write_view(ROOT, published_only=False)

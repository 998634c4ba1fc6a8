#!/usr/bin/env bash
# The installed locating rules as Emacs's nxml-mode reads them, set up as
# onyxcast.conf(5) shows: a version-0 file, named as the old client named
# it, is not given the version-1 schema; a version-1 file (the migration's
# output of it) gets the schema through the document type, chosen and
# saved as a user does with C-c C-s C-t, again when it is visited anew,
# and validates without an error; and the version-0 file forced to that
# type shows errors, which is why no rule may give it the schema.
#
# Usage: schema_emacs_check.sh CMAKE BUILD MIGRATE SOURCE
# Exit 77 (skipped) where emacs is missing (scripts/deps test installs
# emacs-nox, as root).
set -eu
cmake=$1 build=$2 migrate=$3 source=$4

if ! command -v emacs > /dev/null; then
    echo "emacs not found (scripts/deps test installs emacs-nox): locating rules not checked"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" > /dev/null
mkdir "$work/v0" "$work/v1" "$work/home"
cp "$source/tests/fixtures/v0-typical.xml" "$work/v0/onyxcast.xml"
"$migrate" -0 "$source/tests/fixtures/v0-typical.xml" > "$work/v1/onyxcast.xml" 2> /dev/null ||
    { echo "the migration of v0-typical.xml failed"; exit 1; }

cat > "$work/check.el" <<'LISP'
;;; -*- lexical-binding: t -*-
(require 'cl-lib)
(require 'nxml-mode)
(require 'rng-loc)
(require 'rng-valid)

(defvar onyx-failed nil)
(defun onyx-fail (format-string &rest args)
  (setq onyx-failed t)
  (princ (concat "FAIL: " (apply #'format format-string args) "\n")))

(defconst onyx-rules (getenv "ONYX_RULES"))
(defconst onyx-schema
  (expand-file-name "onyxcast.rnc" (file-name-directory onyx-rules)))
(add-to-list 'rng-schema-locating-files onyx-rules t)

(defun onyx-visit (file)
  "A fresh buffer of FILE in nxml-mode, with the schema nxml-mode chose."
  (let ((old (get-file-buffer file)))
    (when old
      (kill-buffer old)))
  (setq rng-schema-locating-file-alist nil)
  (with-current-buffer (find-file-noselect file)
    (unless (derived-mode-p 'nxml-mode)
      (nxml-mode))
    (current-buffer)))

(defun onyx-choose-type (save)
  "C-c C-s C-t onyxcast-config-1, answering SAVE to saving the choice."
  (cl-letf (((symbol-function 'y-or-n-p) (lambda (&rest _) save)))
    (rng-set-document-type-and-validate "onyxcast-config-1")))

(defun onyx-errors ()
  "The errors of the buffer, validated to its end."
  (while (rng-do-some-validation (lambda () t)))
  (unless (and rng-validate-mode (= rng-validate-up-to-date-end (point-max)))
    (onyx-fail "%s: validation stopped before the end" buffer-file-name))
  rng-error-count)

(defun onyx-has-schema (want what)
  (unless (eq want (equal rng-current-schema-file-name onyx-schema))
    (onyx-fail "%s: schema %s" what (or rng-current-schema-file-name "vacuous"))))

(unless (member "onyxcast-config-1" (rng-possible-type-ids))
  (onyx-fail "the document type onyxcast-config-1 is not offered"))

(with-current-buffer (onyx-visit (getenv "ONYX_V0"))
  (onyx-has-schema nil "version 0, visited")
  (onyx-choose-type nil)
  (onyx-has-schema t "version 0, forced")
  (when (= (onyx-errors) 0)
    (onyx-fail "version 0, forced: no error under the version-1 schema")))

(with-current-buffer (onyx-visit (getenv "ONYX_V1"))
  (onyx-has-schema nil "version 1, visited before its type was chosen")
  (onyx-choose-type t)
  (onyx-has-schema t "version 1, type chosen")
  (let ((errors (onyx-errors)))
    (unless (= errors 0)
      (onyx-fail "version 1: %d errors" errors))))

(with-current-buffer (onyx-visit (getenv "ONYX_V1"))
  (onyx-has-schema t "version 1, visited again")
  (let ((errors (onyx-errors)))
    (unless (= errors 0)
      (onyx-fail "version 1, visited again: %d errors" errors))))

(kill-emacs (if onyx-failed 1 0))
LISP

status=0
HOME=$work/home ONYX_RULES=$work/prefix/share/xml/onyxcast/schemas.xml \
    ONYX_V0=$work/v0/onyxcast.xml ONYX_V1=$work/v1/onyxcast.xml \
    emacs --batch -Q -l "$work/check.el" > "$work/emacs.log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
    cat "$work/emacs.log"
    exit 1
fi
echo "nxml-mode: version 0 not given the version-1 schema; version 1 valid under its chosen type"

--------------------------------------------------------------------------------
--  Handler.......... : onMouseButtonDown
--  Author........... : Vantile demo
--  Description...... : A click on the HUD's button drops a crate; a button
--                      held anywhere else lets the mouse turn the camera.
--------------------------------------------------------------------------------

function DemoMain.onMouseButtonDown ( nButton, nPointX, nPointY )
    local hUnder = hud.getUnderCursorComponent ( nil )
    if ( nButton == 0 and hUnder and hUnder == hud.getComponent ( nil, "DropButton" ) )
    then
        this.postEvent ( 0, "onDropCrate" )
    else
        this.bTurning ( true )
    end
end
